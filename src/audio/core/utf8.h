// UTF-8 as every value a program reads is given: cut between characters,
// and repaired where a tag holds bytes that are not UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace audio {

// Values are shown up to this many bytes of UTF-8 (lyrics up to
// kMaxLongValue); what a tag keeps is never cut by it.
inline constexpr std::size_t kMaxValue = 4096;
inline constexpr std::size_t kMaxLongValue = 64 * 1024;

// `s` cut to at most `max` bytes, at a character boundary.
std::string CutUtf8(std::string s, std::size_t max = kMaxValue);

// `s` as valid UTF-8 (an ill-formed sequence becomes "?"), cut to at most
// `max` bytes between characters.
std::string ValidUtf8(std::string_view s, std::size_t max = kMaxValue);

// `s` without spaces and tabs at either end.
std::string_view TrimBlanks(std::string_view s);

}  // namespace audio
