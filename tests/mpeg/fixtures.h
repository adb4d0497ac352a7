// Audio file images built byte by byte for the tag and header tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace mpeg_fixtures {

// A 128-byte tag block; each field is written as given, zero-filled.
inline std::string TagBlock(std::string_view title, std::string_view artist = "", std::string_view album = "",
                            std::string_view year = "", std::string_view comment = "", unsigned char genre = 0) {
  std::string b(128, '\0');
  std::memcpy(b.data(), "TAG", 3);
  auto put = [&](std::size_t at, std::string_view s, std::size_t width) {
    std::memcpy(b.data() + at, s.data(), std::min(s.size(), width));
  };
  put(3, title, 30);
  put(33, artist, 30);
  put(63, album, 30);
  put(93, year, 4);
  put(97, comment, 30);
  b[127] = static_cast<char>(genre);
  return b;
}

// MPEG 1 layer 3, 128 kbit/s, 44100 Hz, joint stereo.
inline constexpr std::string_view kFrameHeader = "\xFF\xFB\x90\x64";

// `size` bytes of audio that start with a frame header.
inline std::string Audio(std::size_t size, std::string_view header = kFrameHeader) {
  std::string a(size, '\x55');
  std::memcpy(a.data(), header.data(), std::min(size, header.size()));
  return a;
}

// "RIFF", then filler up to `sync_at`, then a frame header, then audio up
// to `size` bytes in all. A sync_at of 0 puts no frame header in.
inline std::string Riff(std::size_t sync_at, std::size_t size) {
  std::string r(size, '\0');
  std::memcpy(r.data(), "RIFF", 4);
  if (sync_at != 0) std::memcpy(r.data() + sync_at, kFrameHeader.data(), 4);
  return r;
}

// `count` MPEG frames of 417 bytes whose audio bytes are not all alike.
inline std::string Frames(int count) {
  std::string one = Audio(417);
  for (std::size_t i = 4; i < one.size(); ++i) one[i] = static_cast<char>(i * 7);
  std::string all;
  for (int i = 0; i < count; ++i) all += one;
  return all;
}

inline std::string Syncsafe(std::uint32_t n) {
  return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F), static_cast<char>((n >> 7) & 0x7F),
          static_cast<char>(n & 0x7F)};
}

// An ID3v2.4 frame, and a tag of such frames followed by `padding` zero bytes.
inline std::string Frame24(std::string_view id, std::string_view body) {
  return std::string(id) + Syncsafe(static_cast<std::uint32_t>(body.size())) + std::string(2, '\0') + std::string(body);
}
inline std::string Tag24(std::string_view frames, std::size_t padding) {
  std::string body = std::string(frames) + std::string(padding, '\0');
  return "ID3" + std::string("\4\0\0", 3) + Syncsafe(static_cast<std::uint32_t>(body.size())) + body;
}

inline std::string Be32(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// A frame of version 2 (three-letter id, 24-bit size), 3 (32-bit size) or
// 4 (syncsafe size), with its flags.
inline std::string Frame(int major, std::string_view id, std::string_view body,
                         std::string_view flags = std::string_view("\0\0", 2)) {
  std::uint32_t n = static_cast<std::uint32_t>(body.size());
  if (major == 2) return std::string(id) + Be32(n).substr(1) + std::string(body);
  return std::string(id) + (major == 4 ? Syncsafe(n) : Be32(n)) + std::string(flags) + std::string(body);
}
// A text frame: UTF-8 in 2.4, Latin-1 bytes as given before.
inline std::string Text(int major, std::string_view id, std::string_view text) {
  return Frame(major, id, std::string(1, major == 4 ? '\3' : '\0') + std::string(text));
}
// A tag of `frames`, `padding` zero bytes after them, the header's flags.
inline std::string Tag(int major, std::string_view frames, std::size_t padding = 0, char flags = 0) {
  std::string body = std::string(frames) + std::string(padding, '\0');
  return std::string("ID3") + static_cast<char>(major) + '\0' + flags + Syncsafe(static_cast<std::uint32_t>(body.size())) +
         body;
}

// `plain` compressed with zlib, as a compressed frame holds it.
inline std::string Compressed(std::string_view plain) {
  std::string packed(compressBound(plain.size()), '\0');
  uLongf n = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
  packed.resize(n);
  return packed;
}

// `s` unsynchronised: a zero byte after each 0xFF followed by 0xE0 or more,
// by a zero byte, or by nothing.
inline std::string Unsynchronised(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4 + 1);
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (static_cast<unsigned char>(s[i]) == 0xFF &&
        (i + 1 == s.size() || s[i + 1] == '\0' || static_cast<unsigned char>(s[i + 1]) >= 0xE0))
      out.push_back('\0');
  }
  return out;
}

// UTF-16 code units, little- or big-endian.
inline std::string Utf16Le(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}
inline std::string Utf16Be(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

}  // namespace mpeg_fixtures
