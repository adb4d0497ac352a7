#include "mpeg/audio/random_access.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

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
    error_ = errno;
    return;
  }
  struct stat st;
  if (os::Fstat(fd_, st) != 0) {
    status_ = Status::kReadError;
    error_ = errno;
  } else if (!S_ISREG(st.st_mode)) {
    status_ = Status::kNotRegular;
  } else {
    size_ = st.st_size;
    return;
  }
  os::Close(fd_);
  fd_ = -1;
}

RandomAccessFile::RandomAccessFile(int fd, std::int64_t size) : fd_(fd), owns_fd_(false), size_(size) {}

RandomAccessFile::~RandomAccessFile() {
  if (fd_ >= 0 && owns_fd_) os::Close(fd_);  // read only: a failing close loses nothing
}

void RandomAccessFile::Buffer::Reserve(std::size_t n) {
  if (capacity >= n) return;
  bytes.reset(new char[n]);
  capacity = n;
}

void RandomAccessFile::Fail(int error) {
  status_ = Status::kReadError;
  error_ = error;
}

bool RandomAccessFile::Assemble(Buffer& into, std::int64_t from, std::int64_t to) {
  // The buffer being replaced may hold some of the bytes: then the new
  // bytes are gathered in a buffer of their own first.
  const bool overlaps = into.at >= 0 && into.at < to && from < into.at + static_cast<std::int64_t>(into.size);
  Buffer fresh;
  Buffer& out_buffer = overlaps ? fresh : into;
  out_buffer.Reserve(static_cast<std::size_t>(to - from));
  if (!overlaps) into.at = -1;
  std::int64_t at = from;
  while (at < to) {
    // A buffer at hand that holds `at`: copied, not read again.
    const Buffer* have = nullptr;
    std::int64_t next = to;  // where the next buffer at hand starts
    for (const Buffer* b : {&head_, &windows_[0], &windows_[1]}) {
      if (b->at < 0 || b->size == 0) continue;
      std::int64_t b_end = b->at + static_cast<std::int64_t>(b->size);
      if (b->at <= at && at < b_end) have = b;
      else if (b->at > at) next = std::min(next, b->at);
    }
    char* out = out_buffer.bytes.get() + (at - from);
    if (have != nullptr) {
      std::int64_t end = std::min(to, have->at + static_cast<std::int64_t>(have->size));
      std::memcpy(out, have->bytes.get() + (at - have->at), static_cast<std::size_t>(end - at));
      at = end;
      continue;
    }
    ++reads_;
    std::int64_t got = os::ReadAt(fd_, out, static_cast<std::size_t>(next - at), at);
    if (got < 0) {
      Fail(errno);
      return false;
    }
    bytes_read_ += got;
    at += got;
    if (at < next) break;  // fewer bytes than asked: the file shrank meanwhile
  }
  out_buffer.at = from;
  out_buffer.size = static_cast<std::size_t>(at - from);
  if (overlaps) into = std::move(fresh);
  return true;
}

std::string_view RandomAccessFile::Read(std::int64_t offset, std::size_t n) {
  if (fd_ < 0 || status_ != Status::kOk || offset < 0 || offset >= size_ || n == 0) return {};
  n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
  if (head_.at < 0 && offset < static_cast<std::int64_t>(kHead)) {
    // The first read takes the file's start: the tags and the first frames.
    std::int64_t end = std::min<std::int64_t>(size_, std::max<std::int64_t>(kHead, offset + static_cast<std::int64_t>(n)));
    head_.Reserve(static_cast<std::size_t>(end));
    ++reads_;
    std::int64_t got = os::ReadAt(fd_, head_.bytes.get(), static_cast<std::size_t>(end), 0);
    if (got < 0) {
      Fail(errno);
      return {};
    }
    bytes_read_ += got;
    head_.at = 0;
    head_.size = static_cast<std::size_t>(got);
  }
  if (head_.Holds(offset, n)) return head_.view().substr(static_cast<std::size_t>(offset), n);
  for (const Buffer& w : windows_)
    if (w.Holds(offset, n)) return w.view().substr(static_cast<std::size_t>(offset - w.at), n);
  // Small reads take some bytes ahead with them: frames follow each other.
  Buffer& w = windows_[next_window_];
  next_window_ = (next_window_ + 1) % windows_.size();
  std::int64_t end = std::min<std::int64_t>(size_, offset + static_cast<std::int64_t>(std::max(n, kAhead)));
  if (!Assemble(w, offset, end)) return {};
  return w.view().substr(0, std::min(n, w.size));
}

}  // namespace mpeg
