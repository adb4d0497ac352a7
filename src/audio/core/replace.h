// The two ways a tag writer changes a file, whatever its format: bytes
// written over the file's own in one call (the old bytes put back when the
// call fails part-way), or a whole new file made beside the old one,
// flushed, and renamed over it.
//
// What each promises: a program killed, or a call that fails, during a new
// file's making leaves the old file whole under its name (the rename is the
// one step that puts the new one there); after a power loss the name holds
// the old file or the new one, whole, since the new one is flushed before
// the rename. A write over the file's own bytes is one write call: a call
// that fails gets the old bytes back, but a program killed or a machine
// that loses power during that call can leave part of the new bytes over
// the old ones (never beyond the stretch being written, which is never the
// audio).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/core/request.h"

namespace audio {

// The file being written, open for reading and writing, and what it was
// when it was read.
struct OpenedFile {
  int fd = -1;
  struct stat before {};
  // Whether the folder of a new file renamed over the old one is flushed
  // after the rename, so that the edit outlives a power cut. The new file
  // itself is always flushed before the rename (else a power cut could
  // leave an empty file under the name), and so is each step of a change
  // in steps: without the folder's flush a power cut may undo the rename,
  // which leaves the old file whole; the edit is lost, never the file.
  bool flush = true;
  OpenedFile() = default;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile();
  // Closes the descriptor, checked: a file system that writes back on
  // close (NFS, SMB) reports a full quota or an I/O error only there.
  std::optional<WriteResult> Close();
};

// Nothing when no other program wrote the file since it was measured: the
// same size, modification time and change time (the last no program can
// set back, as `touch -r` sets the first); else the failure to answer (8,
// or 5 when it cannot be measured).
std::optional<WriteResult> Unchanged(const OpenedFile& file);

// `bytes` over the file's bytes at `at`, which were `was` (as long, or
// shorter where the write runs past the file's old end), after checking
// that no other program wrote the file meanwhile. A write that fails
// part-way gets the old bytes back and the file its old length; `restored`,
// when given, says whether that worked (a disk that keeps failing may not
// let it). Nothing on success.
std::optional<WriteResult> WriteOver(const OpenedFile& file, std::int64_t at, std::string_view bytes, std::string_view was,
                                     bool* restored = nullptr);

// A new file beside the old one, filled in order from new bytes and
// stretches of the old file, then put in its place. Dropped without
// Finish, it is removed and the old file stays.
// A file being made beside a target, and the lock by which the next
// writer tells a live writer's file from one a killed writer left: closed
// and removed when dropped, unless Install took it.
struct BesideFile {
  BesideFile() = default;
  ~BesideFile() { Drop(); }
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;
  void Drop();

  std::string target, temp;
  int out = -1, lock = -1;
};

// The block of the file systems that share blocks between files (btrfs,
// XFS): a stretch copied to a new file where it lies at the same place
// within these blocks as in the old one is shared, not copied, from its
// first whole block on.
inline constexpr std::int64_t kShareBlock = 4096;

// How far a stretch of `size` bytes must move (a multiple of kShareBlock)
// for its blocks to be shared: worth some padding from this size on.
inline constexpr std::int64_t kShareFrom = 1 << 20;

// The padding, `least` or up to a block more, that moves a stretch from
// `from` to `to` + padding by a whole number of blocks.
inline std::int64_t SharingPadding(std::int64_t from, std::int64_t to, std::int64_t least) {
  const std::int64_t off = ((to + least - from) % kShareBlock + kShareBlock) % kShareBlock;
  return least + (off == 0 ? 0 : kShareBlock - off);
}

class NewFile {
 public:
  // `room`: the buffer that gathers small pieces into few writes.
  NewFile(const OpenedFile& old, std::size_t room);
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file beside the one `path` names (a symbolic link's target),
  // first removing what killed writers of that file left there.
  std::optional<WriteResult> Begin(const std::string& path);
  // False when a write failed: Failure() then says why.
  bool Put(std::string_view piece);
  // The old file's bytes [from, to).
  bool Copy(std::int64_t from, std::int64_t to);
  WriteResult Failure() const { return failure_; }
  // The attributes carried, flushed, checked and renamed.
  WriteResult Finish();

 private:
  bool Flush();
  bool Abandon(int status, std::string reason);

  const OpenedFile& old_;
  BesideFile file_;
  bool share_ = true;  // blocks shared where they can be, until that fails once
  std::unique_ptr<char[]> buffer_;
  std::size_t room_, used_ = 0;
  std::int64_t at_ = 0;
  WriteResult failure_;
};

// A file written whole to a name (a picture exported): made beside the
// file the name leads to (a symbolic link stays a link), flushed, renamed
// over it. Dropped without Finish, it is removed and the name keeps what
// it held.
class WholeFile {
 public:
  WholeFile() = default;

  std::optional<WriteResult> Begin(const std::string& path);
  bool Put(std::string_view piece);
  WriteResult Failure() const { return failure_; }
  WriteResult Finish();

 private:
  bool Abandon(int status, std::string reason);
  BesideFile file_;
  std::int64_t at_ = 0;
  WriteResult failure_;
};

}  // namespace audio
