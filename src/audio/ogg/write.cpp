// Ogg Vorbis and Opus tags written on the model the reader reads: the
// comment packet (and Vorbis's setup packet, which shares its pages) laid
// out in new pages. Pages of the same count and length go where the old
// ones were; otherwise the file is made anew, and when their count
// changed, every later page of the stream gets its sequence number moved
// and its checksum made anew. The packets' bytes, the audio among them,
// never change.
#include <errno.h>

#include <algorithm>
#include <memory>

#include "audio/core/bytes.h"
#include "audio/core/picture_request.h"
#include "audio/ogg/ogg.h"
#include "audio/vorbis/edit.h"
#include "os/file_calls.h"

namespace audio::ogg {

namespace {

// The header pages as they are: the packets after the identification
// packet up to the page where the last header packet ends, which holds
// nothing else.
struct HeaderPages {
  std::int64_t from = 0, end = 0;  // the pages after the first
  std::uint32_t serial = 0, first_sequence = 0;
  int count = 0;
  std::vector<std::string> packets;  // the comment packet, and Vorbis's setup
  std::string bytes;  // the pages as they are
  struct Body {
    std::size_t page, at, size;  // in `bytes`: where the page starts, where its body does, how long it is
  };
  std::vector<Body> bodies;
};

std::optional<WriteResult> ReadHeaderPages(const Headers& h, PageReader& pages, HeaderPages& out) {
  auto cannot = [](const std::string& why) { return Fail(11, "the Ogg file " + why + "; it is left as it is"); };
  std::optional<PageView> page;
  if (!pages.Next(page)) return ReadFailure(errno);
  // The page the model was read from, else the file changed meanwhile.
  if (!page || page->serial != h.first.serial || page->bytes.size() != static_cast<std::size_t>(h.first.end() - h.first.at))
    return Fail(8, kChanged);
  if (page->lacing.empty() || static_cast<unsigned char>(page->lacing.back()) == 255 ||
      std::count_if(page->lacing.begin(), page->lacing.end(), [](char c) { return static_cast<unsigned char>(c) < 255; }) != 1)
    return cannot("has more than its identification header on its first page");
  out.serial = page->serial;
  out.from = pages.at();
  out.first_sequence = page->sequence + 1;
  const std::size_t wanted = h.codec == Codec::kVorbis ? 2 : 1;
  out.packets.assign(1, std::string());
  while (out.packets.size() <= wanted) {
    if (!pages.Next(page)) return ReadFailure(errno);
    if (!page) return cannot("ends before its header packets do");
    if (page->serial != out.serial) return Fail(10, "an Ogg file of several streams: its tags are not written");
    if (page->sequence != out.first_sequence + static_cast<std::uint32_t>(out.count)) return cannot("has its header pages out of order");
    ++out.count;
    out.bodies.push_back({out.bytes.size(), out.bytes.size() + 27 + page->lacing.size(), page->body.size()});
    out.bytes += page->bytes;
    std::size_t body_at = 0;
    for (std::size_t s = 0; s < page->lacing.size(); ++s) {
      if (out.packets.size() > wanted) return cannot("has audio on the page where its headers end");
      const std::size_t n = static_cast<unsigned char>(page->lacing[s]);
      out.packets.back().append(page->body.substr(body_at, n));
      body_at += n;
      if (n < 255) out.packets.emplace_back();
    }
    if (out.packets.back().size() > (256u << 20)) return Fail(13, "the Ogg file's comment packet is larger than 256 MB");
  }
  out.packets.pop_back();
  out.end = pages.at();
  return std::nullopt;
}

// The comment packet's pictures as the request leaves them.
std::optional<WriteResult> DecidePictures(WriteJob& job, const vorbis::Comment& comment, const std::vector<PictureInfo>& shown,
                                          std::vector<PictureOut>& out, vorbis::PictureEdits& edits) {
  const std::vector<PictureInfo>& kept = PicturesKept(job.options, shown);
  if (!PicturesAsked(job.request, kept)) return std::nullopt;
  if (std::optional<WriteResult> failed = ResolvePictures(job.request, kept, 64 << 20, out)) return failed;
  std::vector<std::size_t> entries;  // the picture entries, as listed
  for (std::size_t i = 0; i < comment.entries.size(); ++i)
    if (vorbis::PictureOf(comment.entries[i])) entries.push_back(i);
  for (const PictureOut& p : out) {
    if (!p.changed) continue;
    if (p.from) edits.changed.emplace_back(entries[*p.from], &p);
    else edits.added.push_back(&p);
  }
  return std::nullopt;
}

// The new header pages: the old pages with their bodies filled anew when
// the packets keep their length (Opus's padding, which an editor may
// change, taking up a difference), else laid out anew.
std::string NewPages(const HeaderPages& old, const std::vector<std::string>& packets, int& count) {
  if (packets[0].size() != old.packets[0].size()) return Paginate(packets, old.serial, old.first_sequence, &count);
  std::string all;
  for (const std::string& p : packets) all += p;
  std::string pages = old.bytes;
  std::size_t taken = 0;
  for (const HeaderPages::Body& b : old.bodies) {
    pages.replace(b.at, b.size, all, taken, b.size);
    taken += b.size;
    std::string page = pages.substr(b.page, b.at + b.size - b.page);
    Seal(page);
    pages.replace(b.page, page.size(), page);
  }
  count = old.count;
  return pages;
}

// The stream's later pages with their sequence numbers moved by `shift`
// and their checksums made anew; other streams' pages (a chained file's
// next links), and a few bytes after the last page that hold no page (a
// tag some tagger appended), as they are.
bool Renumber(int fd, std::int64_t from, std::int64_t end, std::uint32_t serial, std::uint32_t shift, const Put& put,
              std::optional<WriteResult>& refusal) {
  PageReader pages(fd, from, end);
  std::optional<PageView> page;
  std::string renumbered;
  for (;;) {
    if (!pages.Next(page)) return false;
    if (!page) break;
    if (page->serial != serial) {
      if (!put(page->bytes)) return false;
      continue;
    }
    renumbered.assign(page->bytes);
    renumbered.replace(18, 4, Le32Bytes(page->sequence + shift));
    Seal(renumbered);
    if (!put(renumbered)) return false;
  }
  const std::int64_t tail = pages.at();
  if (tail == end) return true;
  std::string rest;
  if (end - tail <= 64 * 1024) {
    rest.resize(static_cast<std::size_t>(end - tail));
    const std::int64_t got = os::ReadAt(fd, rest.data(), rest.size(), tail);
    if (got < 0) return false;
    if (static_cast<std::size_t>(got) < rest.size()) {
      errno = 0;
      return false;
    }
    if (rest.find("OggS") == std::string::npos) return put(rest);
  }
  // Pages behind bytes that are no page could not be renumbered.
  refusal = Fail(11, "the Ogg file has bytes between its pages; it is left as it is");
  return false;
}

}  // namespace

Planned Write(WriteJob& job) {
  std::optional<Headers> h = Read(job.file, job.span.start, vorbis::Keep::kShown);
  if (!h && job.file.status() != RandomAccessFile::Status::kOk) return Refused(ReadError(job.file.error()));
  if (!h || (h->first.flags & 2) == 0)
    return Refused(Fail(11, "the Ogg file does not start with the first page of a stream; it is left as it is"));
  if (h->codec != Codec::kVorbis && h->codec != Codec::kOpus)
    return Refused(Fail(10, "an Ogg stream of other audio than Vorbis or Opus: its tags are not written"));
  if (!h->comment) return Refused(Fail(11, "the Ogg file has no comment packet after its first; it is left as it is"));
  if (!h->comment->complete)
    return Refused(Fail(11, "the Ogg file has a comment packet that cannot be read to its end; it is left as it is"));
  PageReader pages(job.opened.fd, job.span.start, job.span.end);
  HeaderPages old;
  if (std::optional<WriteResult> failed = ReadHeaderPages(*h, pages, old)) return Refused(*failed);
  const std::string_view packet = old.packets[0];
  const std::string_view stored = packet.substr(h->magic);
  if (stored.size() < h->comment->size) return Refused(Fail(8, kChanged));

  const Listing shown = Show(job.file, *h, job.span.end, false);
  const Changes changes = DecideChanges(shown.fields, job.request, job.options);
  Planned planned;
  planned.after = FieldsAfter(shown.fields, changes);
  std::vector<PictureOut> pictures;
  vorbis::PictureEdits edits;
  if (std::optional<WriteResult> failed = DecidePictures(job, *h->comment, shown.pictures, pictures, edits)) return Refused(*failed);
  std::string comment;
  if (std::optional<WriteResult> failed = vorbis::Edit(*h->comment, stored, shown.fields, changes, job.request, edits, comment))
    return Refused(*failed);
  // What follows the comment: Vorbis's framing bit; Opus's padding or
  // data of its own. Opus's padding (data whose first bit is clear, which
  // an editor need not keep) takes up a difference in length.
  const std::string rest(stored.substr(static_cast<std::size_t>(h->comment->size)));
  std::vector<std::string> packets = old.packets;
  packets[0] = std::string(packet.substr(0, h->magic)) + comment;
  Plan& plan = planned.plan;
  if (packets[0] + rest == packet) {
    plan.Old(job.span.start, old.end);
    plan.Old(old.end, job.span.end, true);
    return planned;
  }
  const bool padding = h->codec == Codec::kOpus && (rest.empty() || (static_cast<unsigned char>(rest[0]) & 1) == 0);
  if (!padding) packets[0] += rest;
  else if (packets[0].size() <= packet.size()) packets[0].resize(packet.size(), '\0');  // else the padding goes
  int count = 0;
  const std::string new_pages = NewPages(old, packets, count);
  plan.Old(job.span.start, old.from);
  plan.New(new_pages);
  if (count == old.count) {
    plan.Old(old.end, job.span.end, true);
    return planned;
  }
  const auto shift = static_cast<std::uint32_t>(count - old.count);
  auto refusal = std::make_shared<std::optional<WriteResult>>();
  const int fd = job.opened.fd;
  const std::int64_t from = old.end, end = job.span.end;
  const std::uint32_t serial = old.serial;
  plan.Made(static_cast<std::uint64_t>(end - from),
            [=](const Put& put) { return Renumber(fd, from, end, serial, shift, put, *refusal); }, refusal, true);
  return planned;
}

}  // namespace audio::ogg
