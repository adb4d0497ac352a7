// The ID3v1 block that ends many audio files (128 bytes starting "TAG"):
// its fields read as the ID3v2 fields are, and a block made from the
// named fields.
#pragma once

#include <string>
#include <string_view>

#include "audio/core/named_fields.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::id3v1 {

inline constexpr std::size_t kSize = 128;

// Whether `block` (128 bytes starting "TAG") is ID3v1.1: a track byte after
// a zero byte at the end of the comment.
bool IsV11(std::string_view block);

// An ID3v1 text field: up to its first zero byte, spaces and tabs trimmed.
std::string_view Text(std::string_view block, std::size_t at, std::size_t width);

// The fields of a block: text absent when blank, the ID3v1.1 track byte,
// the genre byte by name.
id3v2::TagFields Read(std::string_view block, id3v2::EightBit how);

// A block holding `fields`, in Latin-1 (codepage 0) or codepage 1-3.
std::string Make(const NamedFields& fields, int codepage);

}  // namespace audio::id3v1
