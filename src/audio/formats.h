// One table of formats: one place tells a file's format by its bytes (never
// its name) and where the format's own bytes lie (after ID3v2 tags some
// files have in front of another format, before ID3v1 blocks after it);
// the reader, the writer and the picture exporter each go by it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/core/write_job.h"
#include "audio/riff/riff.h"

namespace audio {

enum class Format {
  kMp3,   // MPEG audio, with its own ID3v2, APEv2 and ID3v1 tags (also in RIFF), or an unknown file
  kFlac,
  kOgg,
  kMp4,
  kWav,   // RIFF/WAVE of PCM and the like
  kApe,   // a format whose tags are APEv2 (Monkey's Audio, WavPack, ...): not read further yet
};

struct Located {
  Format format = Format::kMp3;
  // The format's own bytes; for MP3 the whole file.
  Span span;
  std::vector<int> id3v2;  // the version of each ID3v2 tag before a FLAC, Ogg or MP4 stream
  std::string v1_block;    // the last ID3v1 block after one, when there is one
  std::optional<riff::Wave> wave;  // a RIFF/WAVE file's chunks
  std::string name;  // kApe: the format's name
};

// Nothing on a read error.
std::optional<Located> Locate(RandomAccessFile& file);

}  // namespace audio
