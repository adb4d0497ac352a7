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
};

// Each text field: up to its first zero byte, spaces and tabs trimmed from
// both ends, "?" when nothing is left. The "TAG" marker is not checked here.
TagFields ReadTagBlock(const TagBlock& block);

// "TAG", then each field's bytes zero-filled to its width, then the genre.
TagBlock WriteTagBlock(const TagFields& fields);

}  // namespace mpeg
