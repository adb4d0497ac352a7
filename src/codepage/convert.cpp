/*
 * Converts by one table lookup a byte, code page 866 being the middle step between the other two,
 * and guesses a codepage by counting bytes in letter ranges.
 */
#include "codepage/convert.h"

namespace codepage {

text::Text TranslateBytes(std::string_view s, const ByteTable& table) {
  text::Text out = text::Text::CutFrom(s);
  char* p = out.data();
  // Through unsigned char: a plain char may be negative from 0x80 up and would index before the
  // table.
  for (std::size_t i = 0; i < out.size(); ++i) p[i] = static_cast<char>(table[static_cast<unsigned char>(p[i])]);
  return out;
}

namespace {

// Both steps of a two-step conversion folded into one table at compile
// time, so every conversion is a single pass.
constexpr ByteTable Compose(const ByteTable& first, const ByteTable& second) {
  ByteTable t{};
  for (int b = 0; b < 256; ++b) t[b] = second[first[b]];
  return t;
}

}  // namespace

text::Text ConvertCodepage(std::string_view s, int from, int to) {
  static constexpr ByteTable kWin1251ToKoi8 = Compose(kWin1251ToCp866, kCp866ToKoi8);
  static constexpr ByteTable kKoi8ToWin1251 = Compose(kKoi8ToCp866, kCp866ToWin1251);
  const ByteTable* table = nullptr;
  // 1 to 3 makes 13; equal numbers, such as 22, reach the default and use no table.
  switch (from * 10 + to) {
    case 12: table = &kWin1251ToCp866; break;
    case 13: table = &kWin1251ToKoi8; break;
    case 21: table = &kCp866ToWin1251; break;
    case 23: table = &kCp866ToKoi8; break;
    case 31: table = &kKoi8ToWin1251; break;
    case 32: table = &kKoi8ToCp866; break;
    default: return text::Text::CutFrom(s);
  }
  return TranslateBytes(s, *table);
}

int DetectCodepage(std::string_view s) {
  int cp866 = 0, win1251 = 0, koi8 = 0;
  for (unsigned char b : s) {
    // The ranges overlap: 0xE5 counts for both code page 866 and Windows-1251, 0xC5 for KOI8-R
    // alone.
    if ((b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF)) ++cp866;
    if (b >= 0xE0) ++win1251;
    if (b >= 0xC1 && b <= 0xD0) ++koi8;
  }
  // With no byte counted, neither strict comparison holds and the answer is code page 866.
  if (koi8 > cp866) return win1251 > koi8 ? kWin1251 : kKoi8;
  return win1251 > cp866 ? kWin1251 : kCp866;
}

}  // namespace codepage
