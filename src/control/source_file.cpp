#include "control/source_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace control {

std::optional<SourceFile> SourceFile::Open(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return SourceFile(fd, {st.st_dev, st.st_ino});
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string_view SourceFile::ReadBlock(off_t offset) {
  buffer_.resize(kBlock);
  std::size_t size = 0;
  while (size < kBlock) {
    ssize_t got = ::pread(fd_, buffer_.data() + size, kBlock - size, offset + static_cast<off_t>(size));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  return std::string_view(buffer_.data(), size);
}

bool SourceFile::HasCrFrom(off_t offset) {
  for (;;) {
    std::string_view block = ReadBlock(offset);
    if (block.empty()) return false;
    bool ended = false;
    if (LineReader::HasCr(block, ended)) return true;
    if (ended) return false;
    offset += static_cast<off_t>(block.size());
  }
}

}  // namespace control
