// Integers as the tag formats store them: least significant byte first
// (Ogg, RIFF, Vorbis comments, APEv2) or most significant first (FLAC,
// MP4), read from bytes already checked to be long enough, and written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace audio {

inline std::uint64_t Le(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint64_t Be(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint32_t Le32(std::string_view b, std::size_t at = 0) { return static_cast<std::uint32_t>(Le(b, at, 4)); }
inline std::uint32_t Be32(std::string_view b, std::size_t at = 0) { return static_cast<std::uint32_t>(Be(b, at, 4)); }

inline void PutLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
inline void PutBe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}
inline std::string Le32Bytes(std::uint64_t v) {
  std::string s;
  PutLe(s, v, 4);
  return s;
}
inline std::string Be32Bytes(std::uint64_t v) {
  std::string s;
  PutBe(s, v, 4);
  return s;
}

// Bits over seconds in kbit/s, rounded; held at a million kbit/s, so that a
// length that lies (one sample of a huge file) cannot overflow it.
inline std::int64_t Kbps(double bits, double seconds) {
  const double k = seconds > 0 ? bits / seconds / 1000 : 0;
  return k > 1e6 ? 1000000 : k < 0 ? 0 : static_cast<std::int64_t>(k + 0.5);
}

}  // namespace audio
