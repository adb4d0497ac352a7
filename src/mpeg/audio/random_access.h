// Bounded reads of an audio file by offset, counted, with the start of the
// file kept from the first read: a typical file's tags and first frames
// arrive in one read, and nothing beyond what a caller asks for is read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mpeg {

class RandomAccessFile {
 public:
  enum class Status { kOk = 0, kNotFound = 2, kNotRegular = 3, kCannotOpen = 4, kReadError = 5 };

  // Opens `path` for reading when it is a regular file (never blocking on a
  // FIFO or device).
  explicit RandomAccessFile(const std::string& path);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  Status status() const { return status_; }
  std::int64_t size() const { return size_; }
  int reads() const { return reads_; }
  std::int64_t bytes_read() const { return bytes_read_; }

  // The bytes [offset, offset + n) that lie inside the file (fewer at its
  // end). The view lives until the next call. A read error sets the status.
  std::string_view Read(std::int64_t offset, std::size_t n);

 private:
  static constexpr std::size_t kHead = 16 * 1024;
  static constexpr std::size_t kAhead = 4 * 1024;
  // A buffer that is never zero-filled first: it is read into at once.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::string_view view() const { return {bytes.get(), size}; }
  };
  bool Fill(Buffer& buffer, std::int64_t& at, std::int64_t offset, std::size_t n);

  int fd_ = -1;
  Status status_ = Status::kOk;
  std::int64_t size_ = 0;
  int reads_ = 0;
  std::int64_t bytes_read_ = 0;
  Buffer head_;    // the file's first bytes
  Buffer window_;  // the last other read, with some bytes ahead
  std::int64_t window_at_ = -1;
  bool head_read_ = false;
};

}  // namespace mpeg
