// Base64, as Vorbis comments keep pictures (METADATA_BLOCK_PICTURE).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace audio {

std::string Base64(std::string_view bytes);

// The bytes base64 text decodes to, up to its end (a "=" or any byte that
// is no digit of it) or `max` bytes.
std::string Base64Prefix(std::string_view s, std::size_t max);

}  // namespace audio
