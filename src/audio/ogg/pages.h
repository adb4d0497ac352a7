// Ogg pages: "OggS", a version, flags, a granule position, a serial number,
// a sequence number, a checksum and a table of segment sizes, then the
// segments, which carry packets across pages.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/vorbis/comment.h"

namespace audio::ogg {

// A page's header as read from the file.
struct Page {
  std::int64_t at = 0, body = 0, body_size = 0;
  std::uint64_t granule = 0;
  std::uint32_t serial = 0, sequence = 0;
  int flags = 0;
  std::string lacing;
  std::int64_t end() const { return body + body_size; }
};
// The page at `at`, when there is one whose header and table are whole.
std::optional<Page> ReadPage(RandomAccessFile& file, std::int64_t at);

// One page in a buffer.
struct PageView {
  std::string_view bytes;  // the whole page
  std::uint32_t serial = 0, sequence = 0;
  int flags = 0;
  std::string_view lacing, body;
};
std::optional<PageView> ParsePage(std::string_view b);

// The packets of one logical stream, one after another, read from their
// pages as they are needed (another stream's pages between them passed
// over): a packet's bytes past what is kept are passed over unread (a
// cover picture in the comments).
class Packets final : public vorbis::ByteSource {
 public:
  Packets(RandomAccessFile& file, const Page& first) : file_(file), page_(first), serial_(first.serial) {}
  // Moves to the start of the next packet; false when there is none.
  bool Next();
  // Up to n bytes of the current packet, fewer when it ends first.
  std::string Head(std::size_t n);
  bool Take(std::size_t n, std::size_t keep, std::string* out) override;

 private:
  bool Segment();
  static constexpr int kMaxPages = 1 << 16;  // 4 GiB of pages at most for one packet
  RandomAccessFile& file_;
  Page page_;
  std::uint32_t serial_;
  std::size_t segment_ = 0;
  std::int64_t offset_ = page_.body, pos_ = page_.body, seg_end_ = page_.body;
  bool ended_ = false;
  int pages_ = 0;
};

// Ogg's checksum of a page, its checksum field taken as zero.
std::uint32_t Crc(std::string_view page);
// The page's checksum put in its place.
void Seal(std::string& page);

inline constexpr std::size_t kMaxPage = 27 + 255 + 255 * 255;

// Packets laid out in pages of stream `serial` numbered from `sequence`, as
// encoders lay out header packets: pages filled up to 255 segments, the
// granule position 0 on a page where a packet ends, -1 on one where none
// does; `count` is how many pages.
std::string Paginate(const std::vector<std::string>& packets, std::uint32_t serial, std::uint32_t sequence, int* count);

// Reads a file's pages in order through a buffer of a few hundred KiB,
// so that a long file takes few reads.
class PageReader {
 public:
  PageReader(int fd, std::int64_t at, std::int64_t end) : fd_(fd), at_(at), end_(end) {}
  // The next page, or nothing at the end or before bytes that are no page
  // (`at()` says where); false on a read error (errno set, 0 for a file
  // that shrank).
  bool Next(std::optional<PageView>& page);
  std::int64_t at() const { return at_ - static_cast<std::int64_t>(have_ - used_); }

 private:
  bool Fill();
  static constexpr std::size_t kSize = 512 * 1024;
  int fd_;
  std::int64_t at_, end_;
  std::unique_ptr<char[]> buffer_{new char[kSize]};
  std::size_t have_ = 0, used_ = 0;
};

}  // namespace audio::ogg
