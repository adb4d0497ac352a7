// A stream over bytes in memory: the tag file's logic without a disk, with
// its reads counted.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "mpeg/file_stream.h"

namespace mpeg {

// Implements the hooks of Stream on a string it owns, so a test can compare the resulting bytes
// after the code under test has written to them. Reads and writes follow file rules: short reads
// at the end, growth on writes past it, and -1 from a stream made read-only.
class MemoryStream final : public Stream {
 public:
  explicit MemoryStream(std::string bytes, bool writable = true) : bytes_(std::move(bytes)), writable_(writable) {}
  const std::string& bytes() const { return bytes_; }
  int reads() const { return reads_; }

 protected:
  std::int64_t DoSize() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t DoReadAt(std::int64_t offset, void* buf, std::size_t n) override {
    ++reads_;
    // Returning here also keeps the subtraction below from wrapping around; the read has been
    // counted already.
    if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
    std::size_t got = std::min(n, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, bytes_.data() + offset, got);
    return static_cast<std::int64_t>(got);
  }
  std::int64_t DoWriteAt(std::int64_t offset, const void* buf, std::size_t n) override {
    if (!writable_) return -1;
    std::size_t end = static_cast<std::size_t>(offset) + n;
    // Writing 128 bytes at offset 1000 of a 1000-byte stream makes it 1128; a gap before the
    // offset would be filled with zeros.
    if (bytes_.size() < end) bytes_.resize(end, '\0');
    std::memcpy(bytes_.data() + offset, buf, n);
    return static_cast<std::int64_t>(n);
  }
  bool DoTruncate(std::int64_t size) override {
    bytes_.resize(static_cast<std::size_t>(size));
    return true;
  }

 private:
  std::string bytes_;
  bool writable_;
  int reads_ = 0;
};

}  // namespace mpeg
