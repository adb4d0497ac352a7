// MPEG audio frames as a player finds them: a header counts only when every
// field is valid and the next frame, at the length this one gives, starts
// with a header of the same kind. The first such frame may carry a Xing,
// Info or VBRI header with the frame and byte counts of the whole stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "audio/core/random_access.h"

namespace audio::mpeg_audio {

struct FrameHeader {
  int version_code = 0;  // 3 MPEG 1, 2 MPEG 2, 0 MPEG 2.5 (the header's two bits)
  int layer = 0;         // 1, 2 or 3
  int bitrate = 0;       // kbit/s
  int sample_rate = 0;   // Hz
  int channel_mode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  bool padding = false;
  int length = 0;             // bytes, header included
  int samples_per_frame = 0;
};

// The header in four bytes, when every field is valid (no reserved version,
// layer, bit rate, sample rate, nor the free-format bit rate).
std::optional<FrameHeader> ParseFrameHeader(const unsigned char* p);

struct StreamInfo {
  std::int64_t audio_start = 0;  // offset of the first frame
  FrameHeader first;
  bool vbr = false;
  std::int64_t frames = 0;
  std::int64_t audio_bytes = 0;
  int encoder_delay = 0;    // samples, from a LAME header: not part of the recording
  int encoder_padding = 0;
  double duration = 0;  // seconds
  int bitrate = 0;      // kbit/s, the average for VBR
};

// Searches from `from` for at most `span` bytes for the first real frame and
// reads its Xing/Info/VBRI header. `audio_end` is where the audio ends (the
// file size less the tags at its end).
std::optional<StreamInfo> FindStream(RandomAccessFile& file, std::int64_t from, std::int64_t span,
                                     std::int64_t audio_end);

}  // namespace audio::mpeg_audio
