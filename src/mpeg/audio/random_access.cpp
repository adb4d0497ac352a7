#include "mpeg/audio/random_access.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "os/file_calls.h"

namespace mpeg {

RandomAccessFile::RandomAccessFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    status_ = Status::kNotFound;
    return;
  }
  fd_ = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    status_ = errno == ENOENT || errno == ENOTDIR ? Status::kNotFound : Status::kCannotOpen;
    return;
  }
  struct stat st;
  if (os::Fstat(fd_, st) != 0) {
    status_ = Status::kReadError;
  } else if (!S_ISREG(st.st_mode)) {
    status_ = Status::kNotRegular;
  } else {
    size_ = st.st_size;
    return;
  }
  os::Close(fd_);
  fd_ = -1;
}

RandomAccessFile::~RandomAccessFile() {
  if (fd_ >= 0) os::Close(fd_);  // read only: a failing close loses nothing
}

bool RandomAccessFile::Fill(Buffer& buffer, std::int64_t& at, std::int64_t offset, std::size_t n) {
  n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
  if (buffer.capacity < n) {
    buffer.bytes.reset(new char[n]);
    buffer.capacity = n;
  }
  buffer.size = 0;
  ++reads_;
  // Fewer bytes than asked only when the file shrank meanwhile.
  std::int64_t got = os::ReadAt(fd_, buffer.bytes.get(), n, offset);
  if (got < 0) {
    status_ = Status::kReadError;
    return false;
  }
  std::size_t done = static_cast<std::size_t>(got);
  buffer.size = done;
  bytes_read_ += static_cast<std::int64_t>(done);
  at = offset;
  return true;
}

std::string_view RandomAccessFile::Read(std::int64_t offset, std::size_t n) {
  if (fd_ < 0 || status_ != Status::kOk || offset < 0 || offset >= size_ || n == 0) return {};
  n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
  auto inside = [&](const Buffer& buffer, std::int64_t at) {
    return at >= 0 && offset >= at && offset + static_cast<std::int64_t>(n) <= at + static_cast<std::int64_t>(buffer.size);
  };
  if (!head_read_ && offset < static_cast<std::int64_t>(kHead)) {
    head_read_ = true;
    std::int64_t at = 0;
    if (!Fill(head_, at, 0, std::max<std::size_t>(kHead, static_cast<std::size_t>(offset) + n))) return {};
  }
  if (inside(head_, 0)) return head_.view().substr(static_cast<std::size_t>(offset), n);
  if (inside(window_, window_at_)) return window_.view().substr(static_cast<std::size_t>(offset - window_at_), n);
  // Small reads take some bytes ahead with them: frames follow each other.
  if (!Fill(window_, window_at_, offset, n < kAhead ? kAhead : n)) return {};
  return window_.view().substr(0, std::min(n, window_.size));
}

}  // namespace mpeg
