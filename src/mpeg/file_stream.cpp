#include "mpeg/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "os/file_calls.h"

namespace mpeg {

void Stream::Seek(std::int64_t offset) {
  if (!failed_) position_ = offset < 0 ? 0 : offset;
}

std::int64_t Stream::Size() {
  if (failed_) return -1;
  std::int64_t size = DoSize();
  if (size < 0) Fail();
  return failed_ ? -1 : size;
}

bool Stream::Read(void* buf, std::size_t n) {
  if (!failed_ && DoReadAt(position_, buf, n) == static_cast<std::int64_t>(n)) {
    position_ += static_cast<std::int64_t>(n);
    return true;
  }
  std::memset(buf, 0, n);
  Fail();
  return false;
}

std::size_t Stream::ReadUpTo(std::int64_t offset, void* buf, std::size_t n) {
  if (failed_) return 0;
  std::int64_t got = DoReadAt(offset, buf, n);
  if (got < 0) {
    Fail();
    return 0;
  }
  return static_cast<std::size_t>(got);
}

bool Stream::Write(const void* buf, std::size_t n, std::int64_t expected_size) {
  if (failed_) return false;
  // Measured now, not when the caller decided where to write: the cut-back
  // below must never take bytes that someone else added meanwhile.
  std::int64_t size_before = DoSize();
  if (size_before < 0 || (expected_size >= 0 && size_before != expected_size)) {
    Fail();
    return false;
  }
  // The bytes the write will cover, kept so that a write the system breaks
  // off part-way can be undone.
  const std::int64_t end = position_ + static_cast<std::int64_t>(n);
  std::string old(static_cast<std::size_t>(std::max<std::int64_t>(0, std::min(end, size_before) - position_)), '\0');
  if (!old.empty() && DoReadAt(position_, old.data(), old.size()) != static_cast<std::int64_t>(old.size())) {
    Fail();
    return false;
  }
  std::int64_t put = DoWriteAt(position_, buf, n);
  std::size_t done = put > 0 ? static_cast<std::size_t>(put) : 0;
  if (done == n) {
    position_ += static_cast<std::int64_t>(n);
    return true;
  }
  // A full disk or a file-size limit part-way: the old bytes back, and what
  // the write added taken away. When even that fails the stream has failed
  // all the same, and the bytes left are the start of our own block, never
  // someone else's.
  if (done > 0) {
    if (!old.empty()) DoWriteAt(position_, old.data(), std::min(done, old.size()));
    if (position_ + static_cast<std::int64_t>(done) > size_before) DoTruncate(std::max(size_before, position_));
  }
  Fail();
  return false;
}

FileStream::FileStream(const text::Text& name, OpenMode mode) {
  // A zero byte inside the name would open a different, shorter name.
  if (name.view().find('\0') != std::string_view::npos) {
    Fail();
    return;
  }
  // Non-blocking, so that a FIFO cannot hold the open; anything that is not
  // a regular file is closed again unread.
  int flags = (mode == OpenMode::kReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_ = os::Open(name.c_str(), flags);
  struct stat st;
  if (fd_ >= 0 && (os::Fstat(fd_, st) != 0 || !S_ISREG(st.st_mode))) {
    os::Close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) Fail();
}

FileStream::~FileStream() {
  // What a failing close could report (a delayed write error on a network
  // file system) has no caller left to hear it: the handle is being freed.
  if (fd_ >= 0) os::Close(fd_);
}

std::int64_t FileStream::DoSize() {
  struct stat st;
  if (os::Fstat(fd_, st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileStream::DoReadAt(std::int64_t offset, void* buf, std::size_t n) {
  return os::ReadAt(fd_, buf, n, offset);
}

std::int64_t FileStream::DoWriteAt(std::int64_t offset, const void* buf, std::size_t n) {
  std::size_t written = 0;
  os::WriteAt(fd_, buf, n, offset, &written);
  return static_cast<std::int64_t>(written);
}

bool FileStream::DoTruncate(std::int64_t size) { return os::Ftruncate(fd_, static_cast<off_t>(size)) == 0; }

}  // namespace mpeg
