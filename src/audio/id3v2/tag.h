// An ID3v2 tag (versions 2.2, 2.3 and 2.4) as the reader and the writer
// both see it: the header, and where each frame lies in the file. Frames are
// walked once, with the recoveries real files need; their bodies are read
// only when asked for, and never more of them than asked.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/random_access.h"

namespace audio::id3v2 {

struct Header {
  int major = 0;  // 2, 3 or 4
  int revision = 0;
  std::uint8_t flags = 0;
  std::uint32_t size = 0;  // of what follows the header (and precedes any footer)
  bool unsynchronised() const { return flags & 0x80; }
  bool extended() const { return flags & 0x40; }
  bool footer() const { return major == 4 && (flags & 0x10); }
  // Bytes from the tag's first byte to the first byte after it, footer included.
  std::int64_t total() const { return 10 + static_cast<std::int64_t>(size) + (footer() ? 10 : 0); }
  // The whole tag is unsynchronised and frame sizes count the restored
  // bytes (2.2 and 2.3; in 2.4 the flag speaks of each frame).
  bool resync_whole() const { return unsynchronised() && major < 4; }
  int frame_header_size() const { return major == 2 ? 6 : 10; }
};

// The header in the first ten bytes of `bytes`, when they are one.
std::optional<Header> ParseHeader(std::string_view bytes);

struct FrameRef {
  std::array<char, 4> id{};  // a 2.2 frame has three letters and a zero
  std::array<std::uint8_t, 2> flags{};
  std::uint32_t size = 0;    // body bytes, as the frame header counts them
  std::int64_t at = 0;       // the frame's first byte in the file
  std::int64_t stored = 0;   // the bytes it takes in the file, header included
  std::string_view Id() const { return {id.data(), id[3] == '\0' ? 3u : 4u}; }
};

struct Tag {
  Header header;
  std::int64_t at = 0;          // the tag's first byte in the file
  std::int64_t frames_at = 0;   // the first frame's first byte (after an extended header)
  std::int64_t frames_end = 0;  // where the frames end: padding, the tag's end, or the damage
  std::int64_t end = 0;         // the first byte after the tag, footer included
  // Recoveries, each as the common tag libraries make them:
  bool plain_sizes = false;     // 2.4 frame sizes stored as plain integers, not syncsafe
  bool no_extended = false;     // the extended-header flag set, but frames start at once
  // Whether the frames were walked to padding or to the tag's end; when not,
  // `damage` says where the walk stopped and why.
  bool clean = true;
  std::string damage;
  std::vector<FrameRef> frames;
};

// The tag at `at`, walked, or nothing when there is no ID3v2 header there.
std::optional<Tag> ReadTag(RandomAccessFile& file, std::int64_t at);

// A frame's body as stored (a 2.2/2.3 tag's unsynchronisation undone), from
// byte `from` on, at most `max` bytes.
std::string StoredBody(RandomAccessFile& file, const Tag& tag, const FrameRef& frame, std::size_t from = 0,
                       std::size_t max = SIZE_MAX);

// What a frame holds: its body with the frame's own additions (group and
// encryption bytes, data length indicator) removed, unsynchronisation undone
// and compression inflated; at most about `max` bytes. Nothing for an
// encrypted frame, or a compressed one that does not inflate.
std::optional<std::string> FrameData(RandomAccessFile& file, const Tag& tag, const FrameRef& frame, std::size_t max);
// The same without a copy where none is needed: a view of the file's bytes
// as read (valid until the file is read again), or of `scratch`.
std::optional<std::string_view> FrameView(RandomAccessFile& file, const Tag& tag, const FrameRef& frame, std::size_t max,
                                          std::string& scratch);

// A frame's data read in pieces, for data of any size in bounded memory:
// the frame's additions skipped, its unsynchronisation undone and its
// compression inflated as it goes, each piece given to `put` (false from
// it stops). False when the data cannot be read (encrypted, not zlib, a
// read error) or `put` stopped.
bool StreamFrameData(RandomAccessFile& file, const Tag& tag, const FrameRef& frame,
                     const std::function<bool(std::string_view)>& put);
// How many bytes of data StreamFrameData gives (all of them read to count,
// when the frame is transformed); 0 when it cannot be read.
std::uint64_t DataSize(RandomAccessFile& file, const Tag& tag, const FrameRef& frame);

// Whether `id` (three or four bytes) has the characters of a frame id.
bool IsFrameId(std::string_view id);

// The bytes of a tag as its frames see them: for a 2.2/2.3 tag
// unsynchronised as a whole, each 0xFF 0x00 pair reads as 0xFF; otherwise
// the file's bytes. The position is kept in the file's terms, so that every
// frame's place in the file is known. Reads go through the file in bounded
// pieces: a huge tag never has to be in memory.
class TagBytes {
 public:
  TagBytes(RandomAccessFile& file, std::int64_t from, std::int64_t end, bool resync)
      : file_(file), at_(from), end_(end), resync_(resync) {}
  // The next `n` bytes (fewer at the end, or after a read error); the view
  // lives until the next call.
  std::string_view Take(std::size_t n);
  // Passes over `n` bytes; false when the end comes first.
  bool Skip(std::uint64_t n);
  std::int64_t position() const { return at_; }
  bool at_end() const { return at_ >= end_; }

 private:
  // Drops the zero byte of a 0xFF 0x00 pair whose 0xFF came last.
  void DropStuffing();
  RandomAccessFile& file_;
  std::int64_t at_, end_;
  bool resync_;
  bool after_ff_ = false;
  std::string taken_;
};

}  // namespace audio::id3v2
