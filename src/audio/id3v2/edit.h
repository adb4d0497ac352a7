// The tag to be written, described against the old one: each frame is an
// old frame carried byte for byte, or a frame made anew whose body may end
// with an old frame's stored bytes (a converted picture, say), so that large
// frames are copied from the file in bounded pieces and never held whole.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/id3v2/frames.h"
#include "audio/id3v2/tag.h"

namespace audio::id3v2 {

// Bytes from a file other than the audio file (a picture being added),
// read in pieces when the tag is written; the descriptor is closed with it.
struct ExternalData {
  int fd = -1;
  std::uint64_t size = 0;
  ExternalData(int fd, std::uint64_t size) : fd(fd), size(size) {}
  ~ExternalData();
  ExternalData(const ExternalData&) = delete;
  ExternalData& operator=(const ExternalData&) = delete;
};

struct OutFrame {
  int kept = -1;    // an old frame carried as stored, header and all; else made anew:
  int origin = -1;  // the old frame this one stands for (kept, converted or replaced), or -1
  std::string id;
  std::array<std::uint8_t, 2> flags{};
  std::string body;       // the body's bytes (its first bytes, when `body_from` is set)
  int body_from = -1;     // an old frame whose stored body follows, from byte `body_skip` on
  std::uint32_t body_skip = 0;
  std::shared_ptr<const ExternalData> external;  // or another file's bytes
};

struct OutTag {
  int major = 4;
  std::uint8_t flags = 0;    // the header's flags
  bool plain_sizes = false;  // frame sizes as plain integers (kept from an old 2.4 tag that had them)
  std::vector<OutFrame> frames;
  bool unsynchronised() const { return flags & 0x80; }
};

// The old tag as it is, every frame carried byte for byte. Its header keeps
// its flags, but for the extended header (it describes the old tag: a
// checksum, the padding; it is not carried) and the footer.
OutTag Carry(const Tag& old);

// A tag of version `major` with no frames.
OutTag Empty(int major);

// Converts `out`, whose frames are those of the old tag `old`, to a later
// version: 2.2 to 2.3 (every 2.2 frame has a 2.3 equivalent but CRM), then
// 2.3 to 2.4 (TYER, TDAT and TIME merged into TDRC, TORY to TDOR, IPLS to
// TIPL, frame flags in their 2.4 places). Gives the frames that have no
// equivalent in the new version; `out` is converted only when there are
// none.
std::vector<std::string> Upgrade(RandomAccessFile& file, const Tag& old, OutTag& out, int major);

// What an out frame holds (as FrameData gives an old frame's); a frame made
// anew is read as having no flags.
std::optional<std::string> OutFrameData(RandomAccessFile& file, const Tag& old, const OutFrame& frame, std::size_t max);
// The same, whole, however it is stored (inflated, unsynchronisation
// undone); nothing for an encrypted frame or a read error.
std::optional<std::string> WholeOutFrameData(RandomAccessFile& file, const Tag& old, const OutFrame& frame);

// A frame made anew for `out`: `body` as its whole body.
OutFrame NewFrame(std::string_view id, std::string body);

// Puts `frames` where the first frame standing for one of `origins` (old
// frame indexes) is and removes the others; at the end when there is none.
// Without frames, only removes.
void Replace(OutTag& out, const std::vector<std::size_t>& origins, std::vector<OutFrame> frames);
inline void Replace(OutTag& out, const std::vector<std::size_t>& origins, std::optional<OutFrame> frame) {
  std::vector<OutFrame> frames;
  if (frame) frames.push_back(std::move(*frame));
  Replace(out, origins, std::move(frames));
}

// Whether `out`'s frame sizes, kept as plain integers from an old 2.4 tag
// that had them, read back as plain integers: they do unless the first size
// that differs in the two readings is also a valid syncsafe number, and the
// reader could take the tag either way. Where they would not, the writer
// writes every size syncsafe, as the standard has it, the frames' data
// unchanged.
bool PlainSizesReadBack(const Tag* old, const OutTag& out);

// The bytes the frames [first, last) of `out` take, headers included.
std::uint64_t FramesSize(const Tag* old, const OutTag& out, std::size_t first = 0, std::size_t last = SIZE_MAX);

// The tag's header for a tag of `total` bytes.
std::string HeaderBytes(const OutTag& out, std::uint64_t total);

// Whether an old frame goes into the new tag as its stored bytes, header
// and all: kept, and its size not made syncsafe.
bool StoredAsIs(const Tag* old, const OutTag& out, const OutFrame& f);

using Put = std::function<bool(std::string_view)>;
// Writes one frame of `out` that does not go as its stored bytes: made
// anew, or an old one whose size is made syncsafe. `put` takes the bytes
// in order; false from it stops the writing. Old bytes are read from
// `file`, another file's from it, in bounded pieces. False when a read or
// `put` failed.
bool SerializeFrame(RandomAccessFile* file, const Tag* old, const OutTag& out, const OutFrame& f, const Put& put);

// The largest tag ID3v2 can describe: sizes have 28 bits.
inline constexpr std::uint64_t kMaxTagSize = (1u << 28) - 1;

}  // namespace audio::id3v2
