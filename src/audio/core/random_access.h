// Bounded reads of an audio file by offset, counted, with the start of the
// file kept from the first read: a typical file's tags and first frames
// arrive in one read, no byte is read twice while it is still at hand (the
// last 256 KiB read are), and nothing beyond what a caller asks for (and a
// little ahead) is read.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

class RandomAccessFile {
 public:
  enum class Status { kOk = 0, kNotFound = 2, kNotRegular = 3, kCannotOpen = 4, kReadError = 5 };

  // Opens `path` for reading when it is a regular file (never blocking on a
  // FIFO or device).
  explicit RandomAccessFile(const std::string& path);
  // Reads through a descriptor the caller opened, keeps open and closes;
  // `size` is the file's size as the caller measured it, `head` how much
  // the first read takes.
  RandomAccessFile(int fd, std::int64_t size, std::size_t head = kHead);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  Status status() const { return status_; }
  int error() const { return error_; }  // errno of the failure, or 0
  std::int64_t size() const { return size_; }
  int reads() const { return reads_; }
  // Bytes inflated from compressed data read from the file, for the tests
  // that bound what reading costs.
  std::uint64_t inflated() const { return inflated_; }
  void CountInflated(std::uint64_t n) { inflated_ += n; }
  std::int64_t bytes_read() const { return bytes_read_; }

  // The bytes [offset, offset + n) that lie inside the file (fewer at its
  // end). The view lives until the next call. A read error sets the status.
  std::string_view Read(std::int64_t offset, std::size_t n);

  // Whether another program changed the file since it was opened: its
  // size, modification time or change time moved (or it cannot be told).
  bool Moved() const;

 private:
  static constexpr std::size_t kHead = 16 * 1024;  // the tags and the first frames of a typical file
  static constexpr std::size_t kAhead = 4 * 1024;
  // Bytes kept from the reads after the first: more are let go, the read
  // used longest ago first.
  static constexpr std::size_t kKept = 256 * 1024;
  // A buffer that is never zero-filled first: it is read into at once.
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    std::int64_t at = -1;  // the file offset of its first byte; -1 while empty
    std::uint64_t used = 0;  // when it was last read from
    std::string_view view() const { return {bytes.get(), size}; }
    bool Holds(std::int64_t offset, std::size_t n) const {
      return at >= 0 && offset >= at && offset + static_cast<std::int64_t>(n) <= at + static_cast<std::int64_t>(size);
    }
    void Reserve(std::size_t n);
  };
  // A buffer of [from, to), taking what the buffers at hand hold and
  // reading only the rest; nothing on a read error.
  std::optional<Buffer> Assemble(std::int64_t from, std::int64_t to);
  void Fail(int error);

  int fd_ = -1;
  bool owns_fd_ = true;
  struct timespec mtime_ {}, ctime_ {};
  std::size_t head_size_ = kHead;
  Status status_ = Status::kOk;
  int error_ = 0;
  std::int64_t size_ = 0;
  int reads_ = 0;
  std::uint64_t inflated_ = 0;
  std::int64_t bytes_read_ = 0;
  // The file's first bytes, and the other reads at hand.
  Buffer head_;
  std::vector<Buffer> kept_;
  std::size_t kept_bytes_ = 0;
  std::uint64_t clock_ = 0;
};

}  // namespace audio
