// The 128-byte ID3v1 block at the end of an audio file and the tag fields
// kept in memory for it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace mpeg {

inline constexpr std::size_t kTagBlockSize = 128;
inline constexpr std::size_t kTextFieldWidth = 30;
inline constexpr std::size_t kYearWidth = 4;

using TagBlock = std::array<unsigned char, kTagBlockSize>;

struct TagFields {
  text::Text title, artist, album, comment, year;
  std::uint8_t genre = 0;
  // The ID3v1.1 track number: the last byte of the comment field when the
  // byte before it is zero; 0 for none.
  std::uint8_t track = 0;
};

// Each text field: up to its first zero byte, spaces and tabs trimmed from
// both ends, "?" when nothing is left. The "TAG" marker is not checked here.
TagFields ReadTagBlock(const TagBlock& block);

// "TAG", then each field's bytes zero-filled to its width, then the genre;
// a track number other than 0 takes the comment field's last two bytes.
TagBlock WriteTagBlock(const TagFields& fields);

// The block to write when the file had `on_disk` and mpgReadTag read
// `as_read` from it: a field whose value is still what was read keeps the
// bytes it had on disk (a blank field stays blank instead of becoming "?",
// bytes after a field's zero byte stay), and a track number read from disk
// survives a changed comment that still fits 28 bytes.
TagBlock MergeTagBlock(const TagFields& fields, const TagFields& as_read, const TagBlock& on_disk);

}  // namespace mpeg
