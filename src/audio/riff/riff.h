// RIFF/WAVE: chunks (a four-character id, a 32-bit little-endian size, the
// body padded to an even length). One walk over the chunks gives one model
// of what every reader needs: the format chunk, where the data chunk's
// audio lies, the "id3 " chunk's ID3v2 tag, the LIST/INFO chunk's items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/listing.h"
#include "audio/core/options.h"
#include "audio/core/random_access.h"

namespace audio::riff {

struct Wave {
  std::optional<std::uint32_t> format_tag;  // the sub-format's for WAVE_FORMAT_EXTENSIBLE
  int channels = 0, sample_rate = 0, bits = 0;
  std::uint32_t byte_rate = 0;
  std::optional<std::int64_t> data_at;   // the data chunk's body
  std::int64_t data_size = -1;           // its size, as far as the file holds it
  std::optional<std::int64_t> data_end;  // where it ends when its size says so
  std::optional<std::int64_t> id3_at;    // the first "id3 " (or "ID3 ") chunk's body
  std::optional<std::int64_t> info_at, info_end;  // the first LIST/INFO chunk's items
};

// The chunks of a RIFF/WAVE file; nothing for another file.
std::optional<Wave> Read(RandomAccessFile& file);

// Whether the format tag is one whose audio this reader measures itself
// (PCM, float, A-law, mu-law, ADPCM); MPEG audio in RIFF is read as MP3.
bool IsWaveAudio(std::uint32_t format_tag);

// What mpgReadInfo shows of a WAV file of such audio: its tags from the
// "id3 " chunk's ID3v2 tag, read as an MP3 file's ID3v2 tag is (its
// frames and pictures too), else from LIST/INFO.
Listing Show(RandomAccessFile& file, const Wave& wave, const ReadOptions& options);

}  // namespace audio::riff
