// Conversion between Windows-1251 (1), code page 866 (2) and KOI8-R (3),
// and the guess of which of the three a text is written in.
#pragma once

#include <string_view>

#include "codepage/tables.h"
#include "text/text.h"

namespace codepage {

enum Codepage : int { kWin1251 = 1, kCp866 = 2, kKoi8 = 3 };

inline bool IsCodepage(int n) { return n >= kWin1251 && n <= kKoi8; }

text::Text TranslateBytes(std::string_view s, const ByteTable& table);
// Same length as `s`; `from` and `to` must be codepage numbers.
text::Text ConvertCodepage(std::string_view s, int from, int to);

// 1 when Windows-1251 small letters outnumber both other counts, else 3
// when KOI8-R small letters outnumber code page 866 letters, else 2.
int DetectCodepage(std::string_view s);

}  // namespace codepage
