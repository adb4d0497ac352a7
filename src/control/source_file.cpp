/*
 * Opens a regular file and serves its bytes in blocks from one reused buffer, so a returned view
 * holds only until the next read. A failed read gives an empty block just as the end does. Only
 * error_ tells them apart, so ForEachLine checks it after scanning and after reading.
 */
#include "control/source_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "os/file_calls.h"

namespace control {

std::optional<SourceFile> SourceFile::Open(const std::string& path, Refusal& why) {
  why = Refusal::kMissing;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check could refuse
  // it.
  int fd = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Gone since it was looked up: as missing as it was never there.
    if (errno != ENOENT && errno != ENOTDIR) why = Refusal::kCannotRead;
    return std::nullopt;
  }
  struct stat st;
  bool measured = os::Fstat(fd, st) == 0;
  if (!measured || !S_ISREG(st.st_mode)) {
    why = measured ? Refusal::kNotRegular : Refusal::kCannotRead;
    os::Close(fd);
    return std::nullopt;
  }
  return SourceFile(fd, {st.st_dev, st.st_ino});
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) os::Close(fd_);  // read only: a failing close loses nothing
}

std::string_view SourceFile::ReadBlock(off_t offset) {
  buffer_.resize(kBlock);
  std::int64_t got = os::ReadAt(fd_, buffer_.data(), kBlock, offset);
  if (got < 0) {
    error_ = true;
    return {};
  }
  return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
}

bool SourceFile::HasCrFrom(off_t offset) {
  for (;;) {
    std::string_view block = ReadBlock(offset);
    // Also reached on a read error: ForEachLine tests error_ before it feeds any line.
    if (block.empty()) return false;
    bool ended = false;
    if (LineReader::HasCr(block, ended)) return true;
    if (ended) return false;
    offset += static_cast<off_t>(block.size());
  }
}

}  // namespace control
