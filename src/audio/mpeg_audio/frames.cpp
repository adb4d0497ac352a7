#include "audio/mpeg_audio/frames.h"

#include <algorithm>
#include <cstring>

namespace audio::mpeg_audio {

namespace {

// kbit/s by [MPEG 1 or not][layer - 1][index]; 0 marks free format, -1 the
// reserved index.
constexpr int kBitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
};
constexpr int kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool SameKind(const FrameHeader& a, const FrameHeader& b) {
  return a.version_code == b.version_code && a.layer == b.layer && a.sample_rate == b.sample_rate;
}

// The Xing/Info or VBRI header in the first frame's bytes, when there is one.
void ReadVbrHeader(std::string_view frame, const FrameHeader& h, StreamInfo& info) {
  const auto* p = reinterpret_cast<const unsigned char*>(frame.data());
  bool mono = h.channel_mode == 3;
  std::size_t side = h.version_code == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  std::size_t xing = 4 + side;
  if (h.layer == 3 && frame.size() >= xing + 16 &&
      (std::memcmp(p + xing, "Xing", 4) == 0 || std::memcmp(p + xing, "Info", 4) == 0)) {
    std::uint32_t flags = BigEndian32(p + xing + 4);
    std::size_t at = xing + 8;
    std::int64_t frames = -1, bytes = -1;
    if (flags & 1) {
      frames = BigEndian32(p + at);
      at += 4;
    }
    if (flags & 2) {
      if (frame.size() >= at + 4) bytes = BigEndian32(p + at);
      at += 4;
    }
    if (flags & 4) at += 100;  // the seek table
    if (flags & 8) at += 4;    // the quality
    if (frames > 0) {
      info.frames = frames;
      // The byte count includes this first frame; the frame count does not.
      if (bytes > h.length) info.audio_bytes = bytes - h.length;
      info.vbr = std::memcmp(p + xing, "Xing", 4) == 0;
    }
    // LAME's extension: the encoder's delay and padding, in samples, which a
    // gapless player leaves out of the length.
    if (frame.size() >= at + 24 && std::memcmp(p + at, "LAME", 4) == 0 && (p[at + 9] >> 4) == 0) {
      const unsigned char* d = p + at + 21;
      info.encoder_delay = (d[0] << 4) | (d[1] >> 4);
      info.encoder_padding = ((d[1] & 0x0F) << 8) | d[2];
    }
    return;
  }
  // VBRI is the header of one MP3 encoder: in another layer, bytes that
  // happen to spell it are audio.
  if (h.layer == 3 && frame.size() >= 36 + 18 && std::memcmp(p + 36, "VBRI", 4) == 0) {
    std::uint32_t bytes = BigEndian32(p + 36 + 10), frames = BigEndian32(p + 36 + 14);
    if (frames > 0) {
      info.frames = frames;
      info.audio_bytes = bytes;
      info.vbr = true;
    }
  }
}

}  // namespace

std::optional<FrameHeader> ParseFrameHeader(const unsigned char* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  FrameHeader h;
  h.version_code = (p[1] >> 3) & 3;
  int layer_bits = (p[1] >> 1) & 3;
  int bitrate_index = p[2] >> 4;
  int rate_index = (p[2] >> 2) & 3;
  if (h.version_code == 1 || layer_bits == 0 || bitrate_index == 0 || bitrate_index == 15 || rate_index == 3)
    return std::nullopt;
  h.layer = 4 - layer_bits;
  bool mpeg1 = h.version_code == 3;
  h.bitrate = kBitrates[mpeg1 ? 0 : 1][h.layer - 1][bitrate_index];
  h.sample_rate = kSampleRates[h.version_code][rate_index];
  h.padding = (p[2] >> 1) & 1;
  h.channel_mode = p[3] >> 6;
  if (h.layer == 1) {
    h.samples_per_frame = 384;
    h.length = (12 * h.bitrate * 1000 / h.sample_rate + h.padding) * 4;
  } else {
    h.samples_per_frame = h.layer == 3 && !mpeg1 ? 576 : 1152;
    h.length = h.samples_per_frame / 8 * h.bitrate * 1000 / h.sample_rate + h.padding;
  }
  return h;  // every valid header's frame is 24 bytes or more
}

std::optional<StreamInfo> FindStream(RandomAccessFile& file, std::int64_t from, std::int64_t span,
                                     std::int64_t audio_end) {
  std::int64_t end = std::min(audio_end, from + span);
  for (std::int64_t at = from; at + 4 <= end;) {
    std::string_view head = file.Read(at, 4);
    if (head.size() < 4) return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(head.data());
    std::optional<FrameHeader> h = ParseFrameHeader(p);
    if (!h) {
      ++at;
      continue;
    }
    // The next frame must follow where this one says; a frame that ends the
    // audio exactly counts too.
    std::int64_t next_at = at + h->length;
    bool confirmed = next_at == audio_end;
    if (!confirmed && next_at + 4 <= audio_end) {
      std::string_view next = file.Read(next_at, 4);
      std::optional<FrameHeader> n =
          next.size() == 4 ? ParseFrameHeader(reinterpret_cast<const unsigned char*>(next.data())) : std::nullopt;
      confirmed = n && SameKind(*h, *n);
    }
    if (!confirmed) {
      ++at;
      continue;
    }
    StreamInfo info;
    info.audio_start = at;
    info.first = *h;
    ReadVbrHeader(file.Read(at, static_cast<std::size_t>(h->length)), *h, info);
    double frame_seconds = static_cast<double>(h->samples_per_frame) / h->sample_rate;
    if (info.frames > 0) {
      // Counts from a Xing/Info/VBRI header, trusted as players and the tag
      // libraries trust them (a file cut short keeps its whole length); its
      // own frame holds no audio.
      if (info.audio_bytes <= 0) info.audio_bytes = audio_end - at - h->length;
      std::int64_t samples = info.frames * h->samples_per_frame;
      double all_frames = static_cast<double>(samples) / h->sample_rate;
      samples -= info.encoder_delay + info.encoder_padding;
      info.duration = samples > 0 ? static_cast<double>(samples) / h->sample_rate : 0;
      double average = static_cast<double>(info.audio_bytes) * 8 / all_frames / 1000 + 0.5;  // frames > 0: all_frames > 0
      info.bitrate = static_cast<int>(std::min(average, 1e9));  // counts that lie cannot overflow it
      if (!info.vbr) info.bitrate = h->bitrate;
    } else {
      info.audio_bytes = audio_end - at;
      info.bitrate = h->bitrate;
      info.duration = static_cast<double>(info.audio_bytes) * 8 / (h->bitrate * 1000.0);
      info.frames = static_cast<std::int64_t>(info.duration / frame_seconds + 0.5);
    }
    return info;
  }
  return std::nullopt;
}

}  // namespace audio::mpeg_audio
