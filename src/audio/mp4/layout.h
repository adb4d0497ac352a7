// Where a new MP4 moov goes. Over the old one when a free atom beside it
// (after ilst in meta, or after moov) takes up the difference; at the end of
// the file when the old one is the last atom there (the media data before
// it stays where it is: only the new bytes are written, and the old moov
// becomes a free atom); otherwise in a new file with room for later edits,
// every chunk offset (stco, co64) moved with the media data it points at.
#pragma once

#include <optional>
#include <string>

#include "audio/core/write_job.h"
#include "audio/mp4/mp4.h"

namespace audio::mp4 {

// Lays out moov with `ilst` as its new item list into `planned`.
std::optional<WriteResult> Lay(WriteJob& job, const Movie& m, const std::string& moov, const std::string& ilst,
                               Planned& planned);

// The room a rewritten moov gets after it, as a free atom.
inline constexpr std::size_t kPaddingAdded = 2048;

}  // namespace audio::mp4
