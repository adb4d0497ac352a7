// Ogg Vorbis and Opus tags written: the comment packet (and Vorbis's setup
// packet, which shares its pages) laid out in new pages. Pages of the same
// count and length are written in place; otherwise a new file gets them,
// and when their count changed, every later page of the stream its
// sequence number moved and its checksum made anew. The packets' bytes,
// the audio among them, never change.
#include <errno.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "audio/formats/edit.h"
#include "os/file_calls.h"

namespace audio::formats {

namespace {

// Ogg's checksum: CRC-32 with polynomial 0x04C11DB7, most significant bit
// first, no inversion, over the page with its checksum field zero.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    t[i] = r;
  }
  return t;
}();

std::uint32_t Crc(std::string_view page) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    const auto byte = static_cast<unsigned char>(i >= 22 && i < 26 ? 0 : page[i]);
    crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFF];
  }
  return crc;
}

void PutLe(char* at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

void Seal(std::string& page) { PutLe(page.data() + 22, Crc(page), 4); }

constexpr std::size_t kMaxPage = 27 + 255 + 255 * 255;

// Packets laid out in pages of stream `serial` numbered from `sequence`,
// as encoders lay out header packets: pages filled up to 255 segments, the
// granule position 0 on a page where a packet ends, -1 on one where none
// does.
std::string Paginate(const std::vector<std::string>& packets, std::uint32_t serial, std::uint32_t sequence, int* count) {
  std::string out;
  std::string lacing, body;
  bool continued = false, ended = false;
  *count = 0;
  auto flush = [&](bool next_continued) {
    std::string page(27, '\0');
    std::memcpy(page.data(), "OggS", 4);
    page[5] = static_cast<char>(continued ? 1 : 0);
    PutLe(page.data() + 6, ended ? 0 : ~std::uint64_t{0}, 8);
    PutLe(page.data() + 14, serial, 4);
    PutLe(page.data() + 18, sequence++, 4);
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

// One page read from a stretch of the file held in a buffer.
struct PageView {
  std::string_view bytes;  // the whole page
  std::uint32_t serial = 0, sequence = 0;
  int flags = 0;
  std::string_view lacing, body;
};

std::optional<PageView> ParsePage(std::string_view b) {
  if (b.size() < 27 || b.substr(0, 4) != "OggS" || b[4] != 0) return std::nullopt;
  PageView p;
  p.flags = static_cast<unsigned char>(b[5]);
  p.serial = static_cast<std::uint32_t>(Le(b, 14, 4));
  p.sequence = static_cast<std::uint32_t>(Le(b, 18, 4));
  const std::size_t segments = static_cast<unsigned char>(b[26]);
  if (b.size() < 27 + segments) return std::nullopt;
  p.lacing = b.substr(27, segments);
  std::size_t size = 0;
  for (char c : p.lacing) size += static_cast<unsigned char>(c);
  if (b.size() < 27 + segments + size) return std::nullopt;
  p.body = b.substr(27 + segments, size);
  p.bytes = b.substr(0, 27 + segments + size);
  return p;
}

// Reads the file's pages in order through a buffer of a few hundred KiB,
// so that a long file takes few reads.
class PageReader {
 public:
  PageReader(const OpenedFile& file, std::int64_t at, std::int64_t end) : file_(file), at_(at), end_(end) {}

  // The next page, or nothing at the end or before bytes that are no page
  // (`at()` says where); false on a read error (errno set).
  bool Next(std::optional<PageView>& page) {
    page.reset();
    if (have_ - used_ < kMaxPage && !Fill()) return false;
    page = ParsePage(std::string_view(buffer_.get() + used_, have_ - used_));
    if (page) used_ += page->bytes.size();
    return true;
  }
  std::int64_t at() const { return at_ - static_cast<std::int64_t>(have_ - used_); }

 private:
  bool Fill() {
    std::memmove(buffer_.get(), buffer_.get() + used_, have_ - used_);
    have_ -= used_;
    used_ = 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kSize - have_), end_ - at_));
    if (n == 0) return true;
    const std::int64_t got = os::ReadAt(file_.fd, buffer_.get() + have_, n, at_);
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < n) {
      errno = 0;  // the file shrank: told apart from a read error by the caller
      return false;
    }
    have_ += n;
    at_ += static_cast<std::int64_t>(n);
    return true;
  }

  static constexpr std::size_t kSize = 512 * 1024;
  const OpenedFile& file_;
  std::int64_t at_, end_;
  std::unique_ptr<char[]> buffer_{new char[kSize]};
  std::size_t have_ = 0, used_ = 0;
};

}  // namespace

WriteResult WriteOgg(const std::string& path, const OpenedFile& opened, RandomAccessFile& file, std::int64_t at,
                     const WriteRequest& request, const WriteOptions& options) {
  auto cannot = [](const std::string& why) { return Fail(11, "the Ogg file " + why + "; it is left as it is"); };
  auto read_failed = [&] { return errno == 0 ? Fail(8, kChanged) : ReadError(errno); };
  // The header pages: the first (the codec's identification alone), then
  // those of the comment packet (and Vorbis's setup packet) up to the page
  // where the last of them ends, which holds nothing else.
  PageReader pages(opened, at, file.size());
  std::optional<PageView> page;
  if (!pages.Next(page)) return read_failed();
  if (!page || (page->flags & 2) == 0) return cannot("does not start with the first page of a stream");
  const std::uint32_t serial = page->serial;
  const bool vorbis = page->body.substr(0, 7) == "\x01vorbis", opus = page->body.substr(0, 8) == "OpusHead";
  if (!vorbis && !opus) return Fail(10, "an Ogg stream of other audio than Vorbis or Opus: its tags are not written");
  if (page->lacing.empty() || static_cast<unsigned char>(page->lacing.back()) == 255 ||
      std::count_if(page->lacing.begin(), page->lacing.end(), [](char c) { return static_cast<unsigned char>(c) < 255; }) != 1)
    return cannot("has more than its identification header on its first page");
  const std::int64_t headers_from = pages.at();
  const std::uint32_t first_sequence = page->sequence + 1;
  const std::size_t wanted = vorbis ? 2 : 1;
  std::vector<std::string> packets(1);
  int old_count = 0;
  while (packets.size() <= wanted) {
    if (!pages.Next(page)) return read_failed();
    if (!page) return cannot("ends before its header packets do");
    if (page->serial != serial) return Fail(10, "an Ogg file of several streams: its tags are not written");
    if (page->sequence != first_sequence + static_cast<std::uint32_t>(old_count))
      return cannot("has its header pages out of order");
    ++old_count;
    std::size_t body_at = 0;
    for (std::size_t s = 0; s < page->lacing.size(); ++s) {
      if (packets.size() > wanted) return cannot("has audio on the page where its headers end");
      const std::size_t n = static_cast<unsigned char>(page->lacing[s]);
      packets.back().append(page->body.substr(body_at, n));
      body_at += n;
      if (n < 255) packets.emplace_back();
    }
    if (packets.back().size() > (256u << 20)) return Fail(13, "the Ogg file's comment packet is larger than 256 MB");
  }
  packets.pop_back();
  const std::int64_t headers_end = pages.at();

  // The comment: its magic, the comment itself, and what follows it
  // (Vorbis's framing bit; Opus's padding or data of its own).
  const std::string magic = vorbis ? std::string("\x03vorbis", 7) : std::string("OpusTags");
  std::string& packet = packets[0];
  if (packet.compare(0, magic.size(), magic) != 0) return cannot("has no comment packet after its first");
  std::size_t used = 0;
  std::optional<VorbisComment> comment = ParseVorbisComment(std::string_view(packet).substr(magic.size()), &used);
  if (!comment) return cannot("has a comment packet that cannot be read to its end");
  std::string rest = packet.substr(magic.size() + used);

  std::optional<OtherInfo> info = ReadOgg(file, at, false);
  if (!info) return ReadError(file.error());
  // With every picture removed (by the comment's edit), PICTURE.i entries
  // only add pictures, after it.
  const bool drop_pictures = RemovesPictures(options);
  const std::vector<Picture>& kept_pictures = PicturesKept(options, info->pictures);
  const bool pictures_asked = PicturesAsked(request, kept_pictures);
  if (pictures_asked && !drop_pictures)
    if (std::optional<WriteResult> failed = EditVorbisPictures(*comment, request, kept_pictures)) return *failed;
  const Changes changes = DecideChanges(info->fields, request, options);
  if (std::optional<WriteResult> failed = EditVorbisComment(*comment, info->fields, changes, request)) return *failed;
  if (pictures_asked && drop_pictures)
    if (std::optional<WriteResult> failed = EditVorbisPictures(*comment, request, kept_pictures)) return *failed;
  std::string new_packet = magic + comment->Bytes();
  if (new_packet + rest == packet) {
    WriteResult r;
    r.unchanged = true;
    r.reason = "unchanged";
    return r;
  }
  // Opus's padding (data whose first bit is clear, which an editor need not
  // keep) takes up the difference, so that the pages keep their length.
  const bool padding = opus && (rest.empty() || (static_cast<unsigned char>(rest[0]) & 1) == 0);
  const std::size_t bare = new_packet.size(), old_size = packet.size();
  if (padding && bare <= packet.size()) new_packet.resize(packet.size(), '\0');
  else if (!padding) new_packet += rest;
  packets[0] = std::move(new_packet);
  int new_count = 0;
  std::string new_pages;
  if (packets[0].size() == old_size && headers_end - headers_from <= static_cast<std::int64_t>(kMaxInPlace)) {
    // A packet of the old length goes into the old pages as they are laid
    // out (whatever the encoder's page sizes were): only their bodies and
    // checksums change.
    std::string all;
    for (const std::string& p : packets) all += p;
    new_pages.assign(file.Read(headers_from, static_cast<std::size_t>(headers_end - headers_from)));
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (static_cast<std::int64_t>(new_pages.size()) < headers_end - headers_from) return Fail(8, kChanged);
    std::size_t at = 0, taken = 0;
    while (at < new_pages.size()) {
      std::optional<PageView> p = ParsePage(std::string_view(new_pages).substr(at));
      if (!p) return cannot("has header pages that cannot be read again");
      const std::size_t body_at = at + 27 + p->lacing.size(), size = p->body.size();
      new_pages.replace(body_at, size, all, taken, size);
      taken += size;
      std::string page = new_pages.substr(at, 27 + p->lacing.size() + size);
      Seal(page);
      new_pages.replace(at, page.size(), page);
      at += page.size();
    }
    new_count = old_count;
  } else {
    new_pages = Paginate(packets, serial, first_sequence, &new_count);
  }
  if (padding && (new_count != old_count || static_cast<std::int64_t>(new_pages.size()) != headers_end - headers_from)) {
    // Without room in place: the padding goes, as the file is rewritten.
    packets[0].resize(bare);
    new_pages = Paginate(packets, serial, first_sequence, &new_count);
  }

  if (new_count == old_count && static_cast<std::int64_t>(new_pages.size()) == headers_end - headers_from &&
      new_pages.size() <= kMaxInPlace) {
    std::string was(file.Read(headers_from, new_pages.size()));
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (was.size() < new_pages.size()) return Fail(8, kChanged);
    if (std::optional<WriteResult> failed = WriteOver(opened, headers_from, new_pages, was)) return *failed;
    WriteResult r;
    r.in_place = true;
    return r;
  }

  NewFile f(opened, 1 << 20);
  if (std::optional<WriteResult> failed = f.Begin(path)) return *failed;
  if (!f.Copy(0, headers_from) || !f.Put(new_pages)) return f.Failure();
  if (new_count == old_count) {
    if (!f.Copy(headers_end, file.size())) return f.Failure();
    return f.Finish();
  }
  // Every later page of the stream renumbered; other streams' pages (a
  // chained file's next links) as they are.
  const std::uint32_t shift = static_cast<std::uint32_t>(new_count - old_count);
  std::string renumbered;
  for (;;) {
    if (!pages.Next(page)) return errno == 0 ? Fail(8, kChanged) : ReadError(errno);
    if (!page) break;
    if (page->serial != serial) {
      if (!f.Put(page->bytes)) return f.Failure();
      continue;
    }
    renumbered.assign(page->bytes);
    PutLe(renumbered.data() + 18, page->sequence + shift, 4);
    Seal(renumbered);
    if (!f.Put(renumbered)) return f.Failure();
  }
  // Bytes after the last page (an ID3v1 block some tagger appended) stay;
  // pages behind bytes that are no page could not be renumbered.
  const std::int64_t tail = pages.at();
  if (tail < file.size()) {
    if (file.size() - tail > 64 * 1024) return cannot("has bytes between its pages");
    std::string_view rest_bytes = file.Read(tail, static_cast<std::size_t>(file.size() - tail));
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (rest_bytes.find("OggS") != std::string_view::npos) return cannot("has bytes between its pages");
    if (!f.Copy(tail, file.size())) return f.Failure();
  }
  return f.Finish();
}

}  // namespace audio::formats
