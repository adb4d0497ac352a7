// The 126 ID3v1 genre names and the lookups between numbers and names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mpeg {

inline constexpr std::size_t kGenreCount = 126;
inline constexpr std::uint8_t kNoGenre = 255;

extern const std::array<std::string_view, kGenreCount> kGenres;

// The name of genre `n`; "Unknown" for 126 to 255.
std::string_view GenreToString(std::uint8_t n);

// The number whose name equals `name` whole, ignoring case; 255 when none.
std::uint8_t StringToGenre(std::string_view name);

}  // namespace mpeg
