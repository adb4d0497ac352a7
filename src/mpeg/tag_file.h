// An audio file opened for its ID3v1 tag: the stream, the tag fields and the
// header properties of the last ReadTag.
#pragma once

#include <memory>

#include "mpeg/file_stream.h"
#include "mpeg/frame_header.h"
#include "mpeg/id3v1_tag.h"
#include "text/text.h"

namespace mpeg {

struct MpegTag {
  TagFields fields;
  HeaderProperties header;
  // The block the last ReadTag found, and what it read from it: a write
  // keeps the disk's bytes of every field still as read.
  bool has_block = false;
  TagBlock on_disk{};
  TagFields as_read;
};

class TagFile {
 public:
  explicit TagFile(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}

  // Mode 1 opens for reading, 2 for reading and writing. Any other mode
  // prints the library's one message line and gives null. A file that cannot
  // be opened still gives a TagFile, with a failed stream.
  static std::unique_ptr<TagFile> Create(const text::Text& name, std::uint8_t mode);

  // Fills the header properties and, when the file ends with a tag block,
  // the tag fields. Reads the first 4 bytes (516 for a RIFF file) and the
  // last 128, nothing in between.
  void ReadTag();
  // Writes the fields over the file's tag block, or appends a block when the
  // file has none. No other byte of the file changes.
  void WriteTag();
  bool IsThereATag();

  MpegTag& tag() { return tag_; }
  const MpegTag& tag() const { return tag_; }

 private:
  bool HasTagAt(std::int64_t size);

  std::unique_ptr<Stream> stream_;
  MpegTag tag_;
};

}  // namespace mpeg
