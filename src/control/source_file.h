// A control file on disk, read in blocks so that a huge file costs memory for
// one block and the lines it keeps, never for the whole file.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>

#include "control/line_reader.h"

namespace control {

class SourceFile {
 public:
  enum class Refusal { kMissing, kNotRegular, kCannotRead };
  // The file at `path` when it is a regular file that opens for reading;
  // a directory, FIFO or device is refused without blocking. `why` says
  // what stopped it. The loader has looked the name up first, which
  // refuses a name holding a zero byte.
  static std::optional<SourceFile> Open(const std::string& path, Refusal& why);
  ~SourceFile();
  SourceFile(SourceFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), id_(other.id_), error_(other.error_) {}
  SourceFile& operator=(SourceFile&&) = delete;

  // Identifies the file whatever name reached it: include cycles are found by it.
  std::pair<dev_t, ino_t> id() const { return id_; }

  // Calls sink(line) for every line, in order. False when a read error
  // struck: the lines already given are then only part of the file.
  template <class Sink>
  bool ForEachLine(Sink&& sink);

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  SourceFile(int fd, std::pair<dev_t, ino_t> id) : fd_(fd), id_(id) {}
  // Up to kBlock bytes from `offset`; empty at the end or on an error,
  // which sets error_.
  std::string_view ReadBlock(off_t offset);
  // Whether a CR comes before the end-of-file byte anywhere from `offset` on.
  bool HasCrFrom(off_t offset);

  int fd_;
  std::pair<dev_t, ino_t> id_;
  std::string buffer_;
  bool error_ = false;
};

template <class Sink>
bool SourceFile::ForEachLine(Sink&& sink) {
  std::string_view first = ReadBlock(0);
  bool ended = false;
  bool has_cr = LineReader::HasCr(first, ended);
  // The line rule depends on the whole file: look further only when the
  // first block leaves it open.
  if (!has_cr && !ended && first.size() == kBlock) has_cr = HasCrFrom(kBlock);
  LineReader reader(!has_cr);
  if (error_) return false;
  first = ReadBlock(0);
  for (off_t offset = 0; !first.empty();) {
    if (!reader.Feed(first, sink)) break;
    offset += static_cast<off_t>(first.size());
    first = ReadBlock(offset);
  }
  if (error_) return false;
  reader.Finish(sink);
  return true;
}

}  // namespace control
