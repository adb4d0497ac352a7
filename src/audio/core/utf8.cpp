/*
 * Byte limits are applied by stepping back to the start of a UTF-8 character, and conversion runs
 * first where a value holds non-ASCII bytes.
 */
#include "audio/core/utf8.h"

#include "codepage/exact.h"

namespace audio {

std::string CutUtf8(std::string s, std::size_t max) {
  if (s.size() <= max) return s;
  // With "abc" plus a three-byte character and `max` 4, s[4] is a continuation byte, so `cut`
  // drops to 3.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  s.resize(cut);
  return s;
}

std::string ValidUtf8(std::string_view s, std::size_t max) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return CutUtf8(codepage::ConvertExact(s, codepage::kEncUtf8, codepage::kEncUtf8), max);
  return std::string(s.substr(0, max));
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace audio
