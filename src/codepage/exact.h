// Exact conversion between Windows-1251 (1), code page 866 (2), KOI8-R (3),
// UTF-8 (4) and ISO-8859-1 (5, Latin-1) by the published definitions: every character that both
// sides have maps to itself; a character the target lacks, a byte with no
// character, and each ill-formed piece of UTF-8 become "?".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace codepage {

enum Encoding : int { kEncWin1251 = 1, kEncCp866 = 2, kEncKoi8 = 3, kEncUtf8 = 4, kEncLatin1 = 5 };

// The encoding a caller names: 1-5, 1251, 866, or a name in any case
// ("win1251", "windows-1251", "cp1251", "cp866", "ibm866", "koi8r", "koi8-r",
// "utf8", "utf-8", "latin1", "latin-1", "iso-8859-1"); nothing for anything
// else. 5 is what the detector answers for 8-bit text that is not Russian.
std::optional<int> ParseEncoding(std::string_view name);

// `from` and `to` are encoding numbers 1 to 5.
std::string ConvertExact(std::string_view s, int from, int to);

// The code point of the UTF-8 sequence at s[i], advancing i past it; an
// ill-formed piece (the longest prefix of a well-formed sequence, or one
// byte) gives kIllFormed. Overlong forms, surrogates and code points above
// U+10FFFF are ill-formed.
inline constexpr char32_t kIllFormed = 0xFFFFFFFF;
char32_t DecodeUtf8(std::string_view s, std::size_t& i);
void AppendUtf8(std::string& out, char32_t c);
// Whether all of `s` is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

}  // namespace codepage
