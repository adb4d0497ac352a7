// The integer and unsynchronisation encodings of ID3v2, shared by the
// reader and the writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace audio::id3v2 {

inline const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Four bytes of seven bits each, most significant first.
inline std::uint32_t Syncsafe(const unsigned char* p) {
  return (std::uint32_t{p[0] & 0x7Fu} << 21) | (std::uint32_t{p[1] & 0x7Fu} << 14) | (std::uint32_t{p[2] & 0x7Fu} << 7) |
         (p[3] & 0x7Fu);
}
inline bool IsSyncsafe(const unsigned char* p) { return ((p[0] | p[1] | p[2] | p[3]) & 0x80) == 0; }

inline std::uint32_t BigEndian(const unsigned char* p, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

inline void PutSyncsafe(std::string& out, std::uint32_t n) {
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<char>((n >> shift) & 0x7F));
}
inline void PutBigEndian(std::string& out, std::uint32_t n, int bytes = 4) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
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

// Unsynchronisation: a zero byte after every 0xFF that is followed by a
// byte of 0xE0 or more, by a zero byte, or by nothing (what follows the
// string is not known here, and the zero byte resyncs to nothing anyway).
inline std::string Unsynchronise(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 64);
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (static_cast<unsigned char>(s[i]) != 0xFF) continue;
    if (i + 1 == s.size() || s[i + 1] == '\0' || static_cast<unsigned char>(s[i + 1]) >= 0xE0) out.push_back('\0');
  }
  return out;
}

}  // namespace audio::id3v2
