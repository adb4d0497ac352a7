// MP3 files: ID3v2 tags at the start, MPEG audio frames (also inside a
// RIFF/WAVE file, whose "id3 " chunk then holds the ID3v2 tag), an APEv2
// tag and ID3v1 blocks at the end. Each field is shown from the ID3v2 tag
// when it has it, else from the APEv2 tag, else from the ID3v1 block; the
// writer edits the same model the reader reads.
#pragma once

#include <optional>
#include <string>

#include "audio/core/listing.h"
#include "audio/core/options.h"
#include "audio/core/random_access.h"
#include "audio/core/write_job.h"
#include "audio/riff/riff.h"

namespace audio::mp3 {

// Tags one after another at the start (some players write a second one
// before the first): each is passed over to reach the audio.
inline constexpr int kMaxTags = 16;

// What mpgReadInfo shows; `wave` is a RIFF/WAVE file's chunks.
Listing Show(RandomAccessFile& file, const ReadOptions& options, const std::optional<riff::Wave>& wave);

// The ID3v2 tag whose pictures mpgReadPicture exports: the one at the
// start, or a RIFF/WAVE file's "id3 " chunk's.
std::optional<std::int64_t> TagAt(RandomAccessFile& file, const std::optional<riff::Wave>& wave);

// The new file: the writer covers the whole file, its tags being its own.
Planned Write(WriteJob& job);

}  // namespace audio::mp3
