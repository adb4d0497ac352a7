/*
 * Loads an ID3v1 tag and the header properties from a stream into memory and writes the tag back.
 * ReadTag keeps the block it found beside the fields decoded from it, and WriteTag merges edits
 * against that pair. Without a block from ReadTag, WriteTag builds the whole block from the fields
 * alone.
 */
#include "mpeg/tag_file.h"

#include <cstdio>
#include <cstring>

namespace mpeg {

std::unique_ptr<TagFile> TagFile::Create(const text::Text& name, std::uint8_t mode) {
  if (mode != 1 && mode != 2) {
    std::fputs("mpgCreateTag: Incorrect stream opening mode!\r\n", stdout);
    std::fflush(stdout);
    return nullptr;
  }
  OpenMode open_mode = mode == 1 ? OpenMode::kReadOnly : OpenMode::kReadWrite;
  return std::make_unique<TagFile>(std::make_unique<FileStream>(name, open_mode));
}

// Takes the size from the caller, so WriteTag tests and places the block by one measurement. It
// moves the stream, so a caller must seek again before writing.
bool TagFile::HasTagAt(std::int64_t size) {
  if (size < static_cast<std::int64_t>(kTagBlockSize)) return false;
  char marker[3];
  stream_->Seek(size - static_cast<std::int64_t>(kTagBlockSize));
  return stream_->Read(marker, sizeof marker) && std::memcmp(marker, "TAG", 3) == 0;
}

bool TagFile::IsThereATag() { return HasTagAt(stream_->Size()); }

void TagFile::ReadTag() {
  Stream& s = *stream_;
  std::int64_t size = s.Size();

  HeaderBytes header{};
  s.Seek(0);
  s.Read(header.data(), header.size());

  // The tag test and the block share one read of the last 128 bytes.
  TagBlock block{};
  s.Seek(size - static_cast<std::int64_t>(kTagBlockSize));
  s.Read(block.data(), block.size());
  bool has_tag = size >= static_cast<std::int64_t>(kTagBlockSize) && std::memcmp(block.data(), "TAG", 3) == 0;

  // Drops unsaved edits and any block of an earlier read, so a file that has lost its tag does not
  // keep the old fields.
  tag_ = MpegTag{};
  if (std::memcmp(header.data(), "RIFF", 4) == 0) {
    // One read covers the whole search range; a failed stream finds nothing.
    unsigned char head[kRiffSearchSpan];
    std::memcpy(head, header.data(), header.size());
    // The 4 bytes already read stay in front, so an index in head is also a file offset.
    std::size_t count = header.size() + s.ReadUpTo(header.size(), head + header.size(),
                                                    kRiffSearchSpan - header.size());
    if (s.failed()) count = 0;
    RiffSearchResult found = SearchRiff(head, count);
    header = found.header;
    tag_.header.riff_header_size = found.riff_header_size;
  }
  tag_.header.size = s.failed() ? -1 : size;  // the file was measured above
  // Must follow the RIFF search, which replaces the first 4 bytes with the header it found.
  DecodeHeader(header, tag_.header);
  if (has_tag) {
    tag_.fields = ReadTagBlock(block);
    tag_.has_block = true;
    tag_.on_disk = block;
    tag_.as_read = tag_.fields;
  }
}

void TagFile::WriteTag() {
  TagBlock block = tag_.has_block ? MergeTagBlock(tag_.fields, tag_.as_read, tag_.on_disk) : WriteTagBlock(tag_.fields);
  std::int64_t size = stream_->Size();
  // The file is probed anew rather than trusting has_block: at 1000 bytes, a tag is overwritten at
  // 872, and without one the block is appended at 1000.
  stream_->Seek(HasTagAt(size) ? size - static_cast<std::int64_t>(kTagBlockSize) : size);
  stream_->Write(block.data(), block.size(), size);
}

}  // namespace mpeg
