// FLAC: "fLaC", then metadata blocks (a byte of type and last-block flag, a
// 24-bit size) before the audio frames. One walk reads the blocks into one
// model, which mpgReadInfo shows, mpgReadPicture exports from and
// mpgWriteInfo edits: the first STREAMINFO, the first VORBIS_COMMENT as a
// Vorbis comment, the pictures (PICTURE blocks and the comment's picture
// entries, in block order), and where the walk met damage, if it did.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/listing.h"
#include "audio/core/random_access.h"
#include "audio/core/write_job.h"
#include "audio/vorbis/comment.h"

namespace audio::flac {

struct Block {
  int type = 0;
  bool last = false;
  std::int64_t at = 0, body = 0, end = 0;
  std::int64_t size() const { return end - body; }
};

inline constexpr int kStreamInfo = 0, kPadding = 1, kComment = 4, kPicture = 6;

struct StreamInfo {
  int sample_rate = 0, channels = 0, bits = 0;
  std::int64_t samples = 0;
};

// A picture as listed: a PICTURE block, or an entry of the comment.
struct PictureRef {
  std::size_t block = 0;
  std::optional<std::size_t> entry;
  vorbis::PictureHead head;
};

struct Metadata {
  std::int64_t mark = 0;          // where "fLaC" is
  std::vector<Block> blocks;      // in order, up to the block marked last or the damage
  std::int64_t audio_at = 0;      // after the last block walked
  std::string damage;             // why the walk stopped before the block marked last; empty when it did not
  std::optional<StreamInfo> info;  // the first block's, when it is a STREAMINFO
  bool no_stream_info = false;     // the first block is something else: read, never written
  std::optional<std::size_t> comment_block;  // the first VORBIS_COMMENT
  vorbis::Comment comment;
  std::vector<PictureRef> pictures;
};

// No real file has more blocks: a walk that finds more is in damage.
inline constexpr int kMaxBlocks = 4096;

// The metadata of the stream whose "fLaC" is at `at`, walked up to `end`.
// The walk stops at damage: a block cut short or past `end`, a block of
// type 127, a STREAMINFO other than the first block or of another size
// than 34 bytes, more than kMaxBlocks blocks. Nothing on a read error.
std::optional<Metadata> Read(RandomAccessFile& file, std::int64_t at, std::int64_t end, vorbis::Keep keep);

// What mpgReadInfo shows of it; `end` is where the audio ends.
Listing Show(const Metadata& m, std::int64_t end, bool entries);

// Where picture `n` (from 1, as listed) lies: a stretch of the file, or
// the bytes decoded from a comment entry.
struct PictureBytes {
  std::int64_t at = 0, size = 0;
  std::optional<std::string> decoded;
};
std::optional<PictureBytes> FindPicture(RandomAccessFile& file, const Metadata& m, std::size_t n);

// The new bytes of the span (the stream from "fLaC" to `span.end`).
Planned Write(WriteJob& job);

// The extra room a rewritten FLAC file gets as padding, so that later
// edits fit in place.
inline constexpr std::size_t kPaddingAdded = 4096;

}  // namespace audio::flac
