// The byte stream under a tag file: absolute positions, whole-or-nothing
// reads, writes that extend, and a failed state that lasts for the stream's
// life. Any failed operation enters it; from then on reads give zero bytes,
// writes and seeks do nothing, and Tell and Size give -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "text/text.h"

namespace mpeg {

class Stream {
 public:
  virtual ~Stream() = default;

  bool failed() const { return failed_; }
  // A negative offset is taken as 0.
  void Seek(std::int64_t offset);
  std::int64_t Tell() const { return failed_ ? -1 : position_; }
  // The length in bytes, without moving the position.
  std::int64_t Size();
  // Either all `n` bytes arrive, or `buf` is zeroed and the stream fails.
  bool Read(void* buf, std::size_t n);
  // Writes at the position, which then moves past the bytes written. A write
  // that fails part-way is undone: the bytes it covered get their old
  // values back and the file is cut back to the size it had just before the
  // write, so no partial bytes stay behind. A
  // caller that placed the write by a size it measured passes that size:
  // when the file is no longer that long, it changed under the caller, and
  // nothing is written (the stream fails).
  bool Write(const void* buf, std::size_t n, std::int64_t expected_size = -1);
  // Up to `n` bytes at `offset`, fewer at the end of the file; neither
  // moves the position nor fails the stream on a short read. A read error
  // fails the stream.
  std::size_t ReadUpTo(std::int64_t offset, void* buf, std::size_t n);

 protected:
  // Platform operations: a negative result is an error. A read gives fewer
  // bytes than asked only at the end of the file; a write writes all `n`
  // bytes or fails, and gives the count that reached the file either way.
  virtual std::int64_t DoSize() = 0;
  virtual std::int64_t DoReadAt(std::int64_t offset, void* buf, std::size_t n) = 0;
  virtual std::int64_t DoWriteAt(std::int64_t offset, const void* buf, std::size_t n) = 0;
  virtual bool DoTruncate(std::int64_t size) = 0;
  void Fail() { failed_ = true; }

 private:
  bool failed_ = false;
  std::int64_t position_ = 0;
};

enum class OpenMode { kReadOnly, kReadWrite };

// A stream on an existing regular file, opened shared and never created.
// Directories, FIFOs and devices give a failed stream without being opened
// for reading, so a name can never hang or drain the caller. The descriptor
// is not inherited by programs the caller starts.
class FileStream final : public Stream {
 public:
  FileStream(const text::Text& name, OpenMode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

 protected:
  std::int64_t DoSize() override;
  std::int64_t DoReadAt(std::int64_t offset, void* buf, std::size_t n) override;
  std::int64_t DoWriteAt(std::int64_t offset, const void* buf, std::size_t n) override;
  bool DoTruncate(std::int64_t size) override;

 private:
  int fd_ = -1;
};

}  // namespace mpeg
