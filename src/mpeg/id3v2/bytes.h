// The integer and unsynchronisation encodings of ID3v2, shared by the
// reader and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mpeg::id3v2 {

// Four bytes of seven bits each, most significant first.
inline std::uint32_t Syncsafe(const unsigned char* p) {
  return (std::uint32_t{p[0] & 0x7Fu} << 21) | (std::uint32_t{p[1] & 0x7Fu} << 14) | (std::uint32_t{p[2] & 0x7Fu} << 7) |
         (p[3] & 0x7Fu);
}

inline std::uint32_t BigEndian(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// Undoes unsynchronisation: every 0xFF 0x00 pair loses its 0x00.
inline std::string Resync(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (static_cast<unsigned char>(s[i]) == 0xFF && i + 1 < s.size() && s[i + 1] == '\0') ++i;
  }
  return out;
}

}  // namespace mpeg::id3v2
