// Case mapping for ASCII and the Cyrillic letters of code page 866. Every
// case-insensitive comparison of the library goes through these tables; no
// locale is ever consulted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace text {

namespace internal {
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (int b = 0x61; b <= 0x7A; ++b) t[b] = static_cast<unsigned char>(b - 0x20);  // a-z
  for (int b = 0xA0; b <= 0xAF; ++b) t[b] = static_cast<unsigned char>(b - 0x20);  // а-п
  for (int b = 0xE0; b <= 0xEF; ++b) t[b] = static_cast<unsigned char>(b - 0x50);  // р-я
  t[0xF1] = 0xF0;                                                                   // ё
  return t;
}
constexpr std::array<unsigned char, 256> Invert(const std::array<unsigned char, 256>& up) {
  std::array<unsigned char, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<unsigned char>(b);
  for (int b = 0; b < 256; ++b)
    if (up[b] != b) t[up[b]] = static_cast<unsigned char>(b);
  return t;
}
inline constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();
inline constexpr std::array<unsigned char, 256> kLower = Invert(kUpper);
}  // namespace internal

inline unsigned char UpperChar(unsigned char b) { return internal::kUpper[b]; }
inline unsigned char LowerChar(unsigned char b) { return internal::kLower[b]; }

Text UpperText(std::string_view s);
Text LowerText(std::string_view s);
void UpperInPlace(Text& t);
void LowerInPlace(Text& t);
// Writes the upper-case form of `s` into `out` (at least s.size() bytes).
void UpperInto(std::string_view s, char* out);

// ASCII letters alone, every other byte as it is: for the keys and ids of
// tag formats (Vorbis comment keys, APEv2 item keys, frame ids, options),
// whose other bytes may be UTF-8 that the code page 866 table would change.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// Removes spaces (0x20 only) from both ends; tabs and other blanks stay.
void StripSpaces(Text& t);
std::string_view StripSpaces(std::string_view s);

}  // namespace text
