/*
 * Turns integers into decimal text and text back into integers, where unreadable text gives 0
 * instead of an error.
 */
#include "text/convert.h"

#include <charconv>

namespace text {

Text IntToText(std::int64_t n) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  (void)ec;
  return Text::CutFrom(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

namespace {

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::int32_t TextToInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return 0;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    if (++i == s.size()) return 0;
  }
  std::uint32_t value = 0;
  if (s[i] == '$') {
    if (++i == s.size()) return 0;
    for (; i < s.size(); ++i) {
      int d = HexDigit(static_cast<unsigned char>(s[i]));
      // A ninth significant digit would push the top four bits out; leading zeros pass, so
      // $00000000FF is 255.
      if (d < 0 || (value & 0xF0000000u) != 0) return 0;
      value = value * 16 + static_cast<std::uint32_t>(d);
    }
  } else {
    for (; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c < '0' || c > '9') return 0;
      std::uint64_t next = std::uint64_t{value} * 10 + (c - '0');
      // The bound applies before the sign, so -2147483648 reads as 0.
      if (next > 2147483647u) return 0;
      value = static_cast<std::uint32_t>(next);
    }
  }
  // Unsigned negation wraps without undefined behaviour: -$FFFFFFFF gives 1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::uint8_t TextToByte(std::string_view s) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(TextToInt(s)) & 0xFFu);
}

}  // namespace text
