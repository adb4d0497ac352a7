/*
 * Turns Ogg bytes into page descriptions, page bodies into packets, and packets back into sealed
 * pages. Packets starts from one page read by ReadPage and steps through its segment table; each
 * further page is found at the end of the one before it, so a page that cannot be read ends the
 * walk. PageReader instead runs ParsePage over a sliding buffer, and the views it hands out point
 * into that buffer. Paginate works the other way and ends each page with Seal, since the checksum
 * covers the finished header, table and body.
 */
#include "audio/ogg/pages.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/core/bytes.h"
#include "os/file_calls.h"

namespace audio::ogg {

namespace {

// Ogg's checksum: CRC-32 with polynomial 0x04C11DB7, most significant bit
// first, no inversion, over the page with its checksum field zero.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    // Eight shifts carry one byte through the division, so Crc can take a whole byte per step. For
    // i = 1 the set bit reaches the top after seven shifts and the eighth applies the polynomial:
    // t[1] is 0x04C11DB7.
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    t[i] = r;
  }
  return t;
}();

}  // namespace

std::uint32_t Crc(std::string_view page) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const auto byte = static_cast<unsigned char>(i >= 22 && i < 26 ? 0 : page[i]);
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

void Seal(std::string& page) {
  // Crc takes bytes 22 to 25 as zero whatever they hold, so a page that was edited can be sealed
  // again without clearing its old checksum.
  const std::string crc = Le32Bytes(Crc(page));
  page.replace(22, 4, crc);
}

std::optional<Page> ReadPage(RandomAccessFile& file, std::int64_t at) {
  std::string_view h = file.Read(at, 27);
  if (h.size() < 27 || h.substr(0, 4) != "OggS" || h[4] != 0) return std::nullopt;
  Page p;
  p.at = at;
  p.flags = static_cast<unsigned char>(h[5]);
  p.sequence = static_cast<std::uint32_t>(Le(h, 18, 4));
  p.granule = Le(h, 6, 8);
  p.serial = static_cast<std::uint32_t>(Le(h, 14, 4));
  const std::size_t segments = static_cast<unsigned char>(h[26]);
  std::string_view lacing = file.Read(at + 27, segments);
  if (lacing.size() < segments) return std::nullopt;
  p.lacing.assign(lacing);
  p.body = at + 27 + static_cast<std::int64_t>(segments);
  // The cast matters where char is signed: a segment of 255 bytes would otherwise count as -1.
  for (char c : p.lacing) p.body_size += static_cast<unsigned char>(c);
  return p;
}

bool Packets::Next() {
  // Pass over the rest of the current packet.
  pos_ = seg_end_;
  while (!ended_) {
    if (!Segment()) return false;
    pos_ = seg_end_;
  }
  ended_ = false;
  return true;
}

std::string Packets::Head(std::size_t n) {
  std::string out;
  while (out.size() < n) {
    if (pos_ == seg_end_) {
      if (ended_ || !Segment()) break;
      continue;
    }
    const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n - out.size()), seg_end_ - pos_));
    std::string_view b = file_.Read(pos_, k);
    // A failed or short read gives a short result, just as the packet's end does; the caller tells
    // them apart by the file's status.
    if (b.size() < k) break;
    out.append(b);
    pos_ += static_cast<std::int64_t>(k);
  }
  return out;
}

bool Packets::Take(std::size_t n, std::size_t keep, std::string* out) {
  if (out != nullptr) out->clear();
  while (n > 0) {
    if (pos_ == seg_end_) {
      if (ended_ || !Segment()) return false;
      continue;
    }
    // The position moves by the whole step, but at most keep bytes are read. With n = 300 and keep
    // = 10, a first segment of 255 bytes gives 10 read and 255 passed, then the next gives 45
    // passed and none read. When the packet ends before n bytes the result is false, and out may
    // hold the part already taken.
    const std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), seg_end_ - pos_));
    if (out != nullptr && out->size() < keep) {
      const std::size_t k = std::min(step, keep - out->size());
      std::string_view b = file_.Read(pos_, k);
      if (b.size() < k) return false;
      out->append(b);
    }
    pos_ += static_cast<std::int64_t>(step);
    n -= step;
  }
  return true;
}

// The next segment of the current packet into [pos_, seg_end_).
bool Packets::Segment() {
  // A loop, because the next page may have an empty table or belong to another stream. Setting
  // segment_ to the table's size marks a foreign page as used up, while its body_size still leads
  // to the page after it.
  while (segment_ >= page_.lacing.size()) {
    if (++pages_ > kMaxPages) return false;
    std::optional<Page> next = ReadPage(file_, page_.body + page_.body_size);
    if (!next) return false;
    if (next->serial != serial_) {  // another stream's page between ours
      page_ = *next;
      segment_ = page_.lacing.size();
      continue;
    }
    page_ = std::move(*next);
    segment_ = 0;
    offset_ = page_.body;
  }
  const std::size_t size = static_cast<unsigned char>(page_.lacing[segment_++]);
  pos_ = offset_;
  seg_end_ = offset_ + static_cast<std::int64_t>(size);
  offset_ = seg_end_;
  // A size of 255 means the packet goes on, perhaps on the next page. A packet of exactly 255
  // bytes therefore has a second segment of size 0.
  ended_ = size < 255;
  return true;
}

std::optional<PageView> ParsePage(std::string_view b) {
  if (b.size() < 27 || b.substr(0, 4) != "OggS" || b[4] != 0) return std::nullopt;
  PageView p;
  p.flags = static_cast<unsigned char>(b[5]);
  p.serial = static_cast<std::uint32_t>(Le(b, 14, 4));
  p.sequence = static_cast<std::uint32_t>(Le(b, 18, 4));
  const std::size_t segments = static_cast<unsigned char>(b[26]);
  // The table's size and then the body's are checked before each is cut out, so a page that b
  // holds only in part gives nothing.
  if (b.size() < 27 + segments) return std::nullopt;
  p.lacing = b.substr(27, segments);
  std::size_t size = 0;
  for (char c : p.lacing) size += static_cast<unsigned char>(c);
  if (b.size() < 27 + segments + size) return std::nullopt;
  p.body = b.substr(27 + segments, size);
  p.bytes = b.substr(0, 27 + segments + size);
  return p;
}

std::string Paginate(const std::vector<std::string>& packets, std::uint32_t serial, std::uint32_t sequence, int* count) {
  std::string out;
  std::string lacing, body;
  bool continued = false, ended = false;
  *count = 0;
  // Writes the gathered segments as one page. The argument says whether the packet goes on, which
  // becomes the continued flag of the page after this one.
  auto flush = [&](bool next_continued) {
    std::string page(27, '\0');
    std::memcpy(page.data(), "OggS", 4);
    page[5] = static_cast<char>(continued ? 1 : 0);
    for (int i = 0; i < 8; ++i) page[6 + static_cast<std::size_t>(i)] = static_cast<char>((ended ? 0 : ~std::uint64_t{0}) >> (8 * i) & 0xFF);
    page.replace(14, 4, Le32Bytes(serial));
    page.replace(18, 4, Le32Bytes(sequence++));
    page[26] = static_cast<char>(lacing.size());
    page += lacing;
    page += body;
    Seal(page);
    out += page;
    ++*count;
    lacing.clear();
    body.clear();
    continued = next_continued;
    ended = false;
  };
  for (const std::string& p : packets) {
    std::size_t at = 0;
    for (;;) {
      // A packet of 65025 bytes fills 255 segments of 255, which go out as a page with granule -1.
      // The loop then adds a segment of size 0, and that lands on a second page, marked continued,
      // with granule 0. An empty packet likewise takes one segment of size 0.
      const std::size_t n = std::min<std::size_t>(255, p.size() - at);
      lacing.push_back(static_cast<char>(n));
      body.append(p, at, n);
      at += n;
      const bool last = n < 255;
      if (last) ended = true;
      if (lacing.size() == 255) flush(!last);
      if (last) break;
    }
  }
  if (!lacing.empty()) flush(false);
  return out;
}

bool PageReader::Next(std::optional<PageView>& page) {
  page.reset();
  // Refilling whenever less than the largest page is left means ParsePage fails on a cut page only
  // at the end of the range. A refill moves the buffer's bytes, so a page's views hold only until
  // the next call.
  if (have_ - used_ < kMaxPage && !Fill()) return false;
  page = ParsePage(std::string_view(buffer_.get() + used_, have_ - used_));
  // Without a page used_ stays put, which keeps at() on the bytes that were refused.
  if (page) used_ += page->bytes.size();
  return true;
}

bool PageReader::Fill() {
  // The unread bytes move to the front, and memmove is needed because the two ranges may overlap.
  // Fewer than kMaxPage bytes remain here, far below kSize, so there is room to read more.
  std::memmove(buffer_.get(), buffer_.get() + used_, have_ - used_);
  have_ -= used_;
  used_ = 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kSize - have_), end_ - at_));
  if (n == 0) return true;
  const std::int64_t got = os::ReadAt(fd_, buffer_.get() + have_, n, at_);
  if (got < 0) return false;
  if (static_cast<std::size_t>(got) < n) {
    errno = 0;  // the file shrank: told apart from a read error by the caller
    return false;
  }
  have_ += n;
  at_ += static_cast<std::int64_t>(n);
  return true;
}

}  // namespace audio::ogg
