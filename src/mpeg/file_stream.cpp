#include "mpeg/file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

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

std::int64_t Stream::ReadFully(std::int64_t offset, void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    std::int64_t got = DoReadAt(offset + static_cast<std::int64_t>(done),
                                static_cast<char*>(buf) + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool Stream::Read(void* buf, std::size_t n) {
  if (!failed_ && ReadFully(position_, buf, n) == static_cast<std::int64_t>(n)) {
    position_ += static_cast<std::int64_t>(n);
    return true;
  }
  std::memset(buf, 0, n);
  Fail();
  return false;
}

std::size_t Stream::ReadUpTo(std::int64_t offset, void* buf, std::size_t n) {
  if (failed_) return 0;
  std::int64_t got = ReadFully(offset, buf, n);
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
  std::size_t done = 0;
  while (done < n) {
    std::int64_t put = DoWriteAt(position_ + static_cast<std::int64_t>(done),
                                 static_cast<const char*>(buf) + done, n - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  if (done == n) {
    position_ += static_cast<std::int64_t>(n);
    return true;
  }
  // Disk full or a file-size limit: take back what this write added.
  if (done > 0 && position_ + static_cast<std::int64_t>(done) > size_before)
    DoTruncate(std::max(size_before, position_));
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
  do {
    fd_ = ::open(name.c_str(), flags);
  } while (fd_ < 0 && errno == EINTR);
  struct stat st;
  if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd_);
    fd_ = -1;
  }
  if (fd_ < 0) Fail();
}

FileStream::~FileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t FileStream::DoSize() {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t FileStream::DoReadAt(std::int64_t offset, void* buf, std::size_t n) {
  ssize_t got;
  do {
    got = ::pread(fd_, buf, n, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

std::int64_t FileStream::DoWriteAt(std::int64_t offset, const void* buf, std::size_t n) {
  ssize_t put;
  do {
    put = ::pwrite(fd_, buf, n, static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  return put;
}

bool FileStream::DoTruncate(std::int64_t size) {
  return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

std::int64_t MemoryStream::DoReadAt(std::int64_t offset, void* buf, std::size_t n) {
  ++reads_;
  if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
  std::size_t got = std::min(n, bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(buf, bytes_.data() + offset, got);
  return static_cast<std::int64_t>(got);
}

std::int64_t MemoryStream::DoWriteAt(std::int64_t offset, const void* buf, std::size_t n) {
  if (!writable_) return -1;
  std::size_t end = static_cast<std::size_t>(offset) + n;
  if (bytes_.size() < end) bytes_.resize(end, '\0');
  std::memcpy(bytes_.data() + offset, buf, n);
  return static_cast<std::int64_t>(n);
}

bool MemoryStream::DoTruncate(std::int64_t size) {
  bytes_.resize(static_cast<std::size_t>(size));
  return true;
}

}  // namespace mpeg
