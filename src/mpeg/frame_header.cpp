#include "mpeg/frame_header.h"

namespace mpeg {

constexpr std::array<std::string_view, 4> kChannelModes = {"stereo", "joint stereo", "dual channel",
                                                           "single channel"};

namespace {

// Bit rates in kbit/s for indexes 1 to 14; rows are MPEG 1 layers 1-3,
// then MPEG 2 and 2.5 layer 1, then MPEG 2 and 2.5 layers 2 and 3.
constexpr std::int32_t kBitRates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};

// Version code xxx11xxx of byte 1: 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1.
constexpr std::int32_t kVersions[4] = {37, 255, 32, 16};
// Layer code xxxxx11x of byte 1: 0 reserved, then layers 3, 2, 1.
constexpr std::int32_t kLayers[4] = {255, 3, 2, 1};

std::int32_t SampleRate(std::int32_t version, int index) {
  constexpr std::int32_t kMpeg1[3] = {44100, 48000, 32000};
  if (index == 3) return 0;
  switch (version) {
    case 16: return kMpeg1[index];
    case 32: return kMpeg1[index] / 2;
    case 37: return kMpeg1[index] / 4;
    default: return 0;
  }
}

std::int32_t BitRate(std::int32_t version, std::int32_t layer, int index) {
  if (index == 0 || index == 15 || version == 255 || layer == 255) return 0;
  int row = version == 16 ? layer - 1 : (layer == 1 ? 3 : 4);
  return kBitRates[row][index - 1];
}

}  // namespace

void DecodeHeader(const HeaderBytes& b, HeaderProperties& props) {
  props.mpeg_version = kVersions[(b[1] >> 3) & 0x3];     // bits 12-13
  props.layer = kLayers[(b[1] >> 1) & 0x3];              // bits 14-15
  props.bit_rate = BitRate(props.mpeg_version, props.layer, b[2] >> 4);  // bits 17-20
  props.sample_rate = SampleRate(props.mpeg_version, (b[2] >> 2) & 0x3);  // bits 21-22
  props.channel_mode = static_cast<std::uint8_t>(b[3] >> 6);             // bits 25-26
}

RiffSearchResult SearchRiff(const unsigned char* bytes, std::size_t count) {
  RiffSearchResult result;
  for (std::size_t offset = kRiffSearchFirst; offset <= kRiffSearchLast; ++offset) {
    if (offset + 4 > count) return result;  // the file ended first
    if (IsFrameSync(bytes + offset) || offset == kRiffSearchLast) {
      for (int i = 0; i < 4; ++i) result.header[i] = bytes[offset + i];
      result.riff_header_size = IsFrameSync(bytes + offset) ? static_cast<std::int32_t>(offset + 1) : 510;
      return result;
    }
  }
  return result;
}

}  // namespace mpeg
