// The properties of an MPEG audio frame header, and the search for the first
// frame in a file wrapped in a RIFF container.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace mpeg {

using HeaderBytes = std::array<unsigned char, 4>;

struct HeaderProperties {
  std::int32_t bit_rate = 0;     // kbit/s; 0 where the table has no value
  std::int32_t sample_rate = 0;  // Hz; 0 where the table has no value
  std::int32_t mpeg_version = 0; // 16, 32, 37 (hex 10, 20, 25), 255 reserved
  std::int32_t layer = 0;        // 1, 2, 3, 255 reserved
  std::uint8_t channel_mode = 0; // index into kChannelModes
  std::int64_t size = 0;         // whole file; -1 when the stream failed
  std::int32_t riff_header_size = 0;
};

extern const std::array<std::string_view, 4> kChannelModes;

// Decodes any four bytes, sync or not; sets all but size and RIFF size.
void DecodeHeader(const HeaderBytes& bytes, HeaderProperties& props);

inline bool IsFrameSync(const unsigned char* p) { return p[0] == 0xFF && p[1] >= 0xE0; }

// The RIFF frame search covers offsets 4 to 512; it needs the file's bytes
// from offset 0 up to 516.
inline constexpr std::size_t kRiffSearchFirst = 4;
inline constexpr std::size_t kRiffSearchLast = 512;
inline constexpr std::size_t kRiffSearchSpan = kRiffSearchLast + 4;

struct RiffSearchResult {
  HeaderBytes header{};
  std::int32_t riff_header_size = 0;
};

// `bytes` holds the file's first `count` bytes (count <= kRiffSearchSpan).
// The first sync at offsets 4 to 512 gives its bytes and its offset + 1.
// With no sync in a file that reaches offset 516, the search ends at 512:
// the bytes there, and 510. A file that ends before either gives four zero
// bytes and 0: no frame was found.
RiffSearchResult SearchRiff(const unsigned char* bytes, std::size_t count);

}  // namespace mpeg
