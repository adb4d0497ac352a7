// ID3v2 tags (versions 2.2, 2.3 and 2.4) at the start of an audio file: the
// header, and the text of the frames a music collection is listed by, in
// UTF-8. Frames the reader does not need are skipped by their size, never
// read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mpeg/audio/random_access.h"

namespace mpeg::id3v2 {

struct Header {
  int major = 0;  // 2, 3 or 4
  int revision = 0;
  std::uint8_t flags = 0;
  std::uint32_t size = 0;  // of what follows the header (and precedes any footer)
  // Bytes from the tag's first byte to the first byte after it, footer included.
  std::int64_t total() const { return 10 + static_cast<std::int64_t>(size) + ((major == 4 && (flags & 0x10)) ? 10 : 0); }
};

// The header in the first ten bytes of a file, when they are one.
std::optional<Header> ParseHeader(std::string_view bytes);

// How to read 8-bit text (ID3v1 fields, ID3v2 frames labelled ISO-8859-1),
// which is very often Cyrillic mislabelled as Latin-1.
enum class EightBit { kAuto, kLatin1, kWin1251, kCp866, kKoi8 };
std::string EightBitToUtf8(std::string_view bytes, EightBit how);

struct Fields {
  std::optional<std::string> title, artist, album, year, track, genre, comment;
};

// Values are bounded to this many bytes of UTF-8, cut at a character boundary.
inline constexpr std::size_t kMaxValue = 4096;
std::string CutUtf8(std::string s, std::size_t max = kMaxValue);

// Reads the frames of the tag that `header` describes, at the file's start.
Fields ReadFrames(RandomAccessFile& file, const Header& header, EightBit how);

// The values of a text frame's body (its encoding byte first), in UTF-8.
std::vector<std::string> TextValues(std::string_view body, EightBit how);

// A TCON value as a genre name: "(17)", "17" and "(17)Rock" resolved, "RX"
// and "CR" as Remix and Cover, several values joined with "; ".
std::string ResolveGenre(std::string_view value);

// The genre's name for 0 to 191 (the ID3v1 list and its common extension),
// or empty.
std::string_view GenreName(int number);

}  // namespace mpeg::id3v2
