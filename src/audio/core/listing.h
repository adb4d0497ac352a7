// What mpgReadInfo shows of one file, whatever its format: the named
// fields, each entry of its tags (FRAME.i), its pictures (PICTURE.i) and
// the audio's properties. Every format's reader gives one, as a view of
// the same model its writer edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/named_fields.h"

namespace audio {

// An entry of a tag as FRAME.i shows it: its id (a frame id, a Vorbis
// comment key, an MP4 item's key), description and language where the
// format has them, its text (empty for binary data) and its size.
struct Entry {
  std::string id, desc, lang, text;
  std::uint64_t size = 0;
};

// A picture as PICTURE.i shows it: the ID3v2 picture type (3 for a front
// cover), its MIME type, description and size in bytes.
struct PictureInfo {
  int type = 0;
  std::string mime, desc;
  std::uint64_t size = 0;
};

// The audio's properties, each when the format has it and it was read.
struct Properties {
  bool valid = false;  // the stream's properties were read
  std::optional<std::string> mpeg_version, channel_mode;
  std::optional<std::int64_t> layer, sample_rate, channels, bitrate, frames, audio_start, bits;
  std::optional<bool> vbr;
  std::optional<double> duration;  // seconds
};

struct Listing {
  std::string format;  // "mp3", "flac", "ogg-vorbis", "ogg-opus", "ogg", "mp4", "wav", or empty
  std::string codec;
  std::string tags;  // the tags found: "ID3v2.4 ID3v1", "Vorbis", "MP4", ...
  NamedFields fields;
  std::vector<Entry> entries;
  std::vector<PictureInfo> pictures;
  Properties properties;
};

}  // namespace audio
