// The two ways a tag writer changes a file, whatever its format: bytes
// written over old ones in one call (the old bytes put back when the call
// breaks off), or a whole new file made beside the old one, flushed and
// renamed over it, so that the name holds the whole old file or the whole
// new one at every moment.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "audio/write_info.h"

namespace audio {

inline constexpr const char* kChanged = "the file changed while it was being written";

inline WriteResult Fail(int status, std::string reason) { return {status, std::move(reason)}; }
WriteResult ReadError(int error);

// The file being written, open for reading and writing, and what it was
// when it was read.
struct OpenedFile {
  int fd = -1;
  struct stat before {};
};

// Nothing when no other program wrote the file since it was measured;
// else the failure to answer (8, or 5 when it cannot be measured).
std::optional<WriteResult> Unchanged(const OpenedFile& file);

// `bytes` over the file's bytes at `at`, which were `was` (as long), after
// checking that no other program wrote the file meanwhile. No flush: one
// write over the file's own bytes leaves nothing half made that a flush
// would prevent. Nothing on success.
std::optional<WriteResult> WriteOver(const OpenedFile& file, std::int64_t at, std::string_view bytes, std::string_view was);

// A new file beside the old one, filled in order from new bytes and
// stretches of the old file, then put in its place. Dropped without
// Finish, it is removed and the old file stays.
class NewFile {
 public:
  // `room`: the buffer that gathers small pieces into few writes.
  NewFile(const OpenedFile& old, std::size_t room);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file beside the one `path` names (a symbolic link's target).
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
  std::string target_, temp_;
  int out_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t room_, used_ = 0;
  std::int64_t at_ = 0;
  WriteResult failure_;
};

}  // namespace audio
