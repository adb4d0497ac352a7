#include "audio/formats.h"

#include "audio/core/bytes.h"
#include "audio/flac/flac.h"
#include "audio/id3v2/tag.h"
#include "audio/mp3/mp3.h"
#include "audio/mp4/mp4.h"
#include "audio/ogg/pages.h"

namespace audio {

namespace {

// The formats whose tags are APEv2, by the first bytes of their streams.
struct ApeFormat {
  std::string_view magic, name;
};
constexpr ApeFormat kApeFormats[] = {{"MAC ", "Monkey's Audio"}, {"wvpk", "WavPack"}, {"MPCK", "Musepack"},
                                     {"MP+", "Musepack"},        {"TTA1", "TrueAudio"}, {"OFR ", "OptimFROG"},
                                     {"tBaK", "TAK"}};

// ID3v1 blocks after a stream at most: a tagger that appended its block
// again and again.
constexpr int kMaxStackedBlocks = 8;

// Whether the stream of `format` from `start` ends exactly at `end`: for
// formats whose bytes tell where they end, an ID3v1 block after them is
// taken only where they end right before it (the last 128 bytes of an MP4
// or Ogg file may start with "TAG" by chance). FLAC's frames tell no end,
// but its metadata must end before the block: "TAG" inside a block is no
// block of ours to rewrite.
bool EndsAt(RandomAccessFile& file, Format format, std::int64_t start, std::int64_t end) {
  if (format == Format::kFlac) {
    std::int64_t at = start + 4;
    for (int n = 0; n < flac::kMaxBlocks; ++n) {
      const std::string_view h = file.Read(at, 4);
      if (h.size() < 4 || end - at < 4) return false;
      at += 4 + static_cast<std::int64_t>(Be(h, 1, 3));
      if (at > end) return false;
      if (static_cast<unsigned char>(h[0]) & 0x80) return true;
    }
    return false;
  }
  if (format == Format::kMp4) {
    std::int64_t at = start;
    for (int n = 0; n < 4096 && at < end; ++n) {
      std::optional<mp4::Atom> a = mp4::AtomAt(file, at, end);
      if (!a) return false;
      at = a->end;
    }
    return at == end;
  }
  if (format == Format::kOgg) {
    // A page that ends there: in the last 8 KiB in any file an encoder
    // made, else within a page's greatest length.
    for (std::int64_t span : {std::int64_t{8 * 1024}, static_cast<std::int64_t>(ogg::kMaxPage)}) {
      const std::int64_t from = std::max(start, end - span);
      const std::string tail(file.Read(from, static_cast<std::size_t>(end - from)));
      for (std::size_t i = tail.size(); i-- > 0;) {
        if (tail.compare(i, 4, "OggS") != 0) continue;
        std::optional<ogg::Page> page = ogg::ReadPage(file, from + static_cast<std::int64_t>(i));
        if (page && page->end() == end) return true;
      }
      if (from == start) break;
    }
    return false;
  }
  return true;
}

// The ID3v1 blocks that end the file after a stream from `start`.
void TrailingBlocks(RandomAccessFile& file, Located& l) {
  std::int64_t end = file.size();
  if (l.format == Format::kMp4 || l.format == Format::kOgg) {
    if (EndsAt(file, l.format, l.span.start, end)) return;
  }
  int blocks = 0;
  for (; blocks < kMaxStackedBlocks && end - l.span.start >= 128; ++blocks) {
    std::string_view block = file.Read(end - 128, 128);
    if (block.size() < 128 || block.substr(0, 3) != "TAG") break;
    if (l.v1_block.empty()) l.v1_block = block;
    end -= 128;
  }
  // "TAG" by chance inside the stream's last bytes is no block: the blocks
  // are those after the stream's end, however many "TAG"s come before.
  for (; blocks > 0 && !EndsAt(file, l.format, l.span.start, end); --blocks) end += 128;
  if (blocks == 0) {
    l.v1_block.clear();
    end = file.size();
  }
  l.span.end = end;
}

}  // namespace

std::optional<Located> Locate(RandomAccessFile& file) {
  Located l;
  l.span = {0, file.size()};
  std::int64_t from = 0;
  for (int n = 0; n < mp3::kMaxTags; ++n) {
    std::optional<id3v2::Header> h = id3v2::ParseHeader(file.Read(from, 10));
    if (!h) break;
    l.id3v2.push_back(h->major);
    from += h->total();
  }
  std::string_view head = file.Read(from, 12);
  if (head.substr(0, 4) == "fLaC") l.format = Format::kFlac;
  else if (head.size() >= 5 && head.substr(0, 4) == "OggS" && head[4] == 0) l.format = Format::kOgg;
  else if (head.size() >= 8 && head.substr(4, 4) == "ftyp") l.format = Format::kMp4;
  for (const ApeFormat& f : kApeFormats)
    if (l.format == Format::kMp3 && head.substr(0, f.magic.size()) == f.magic) {
      l.format = Format::kApe;
      l.name = f.name;
    }
  if (from == 0) l.wave = riff::Read(file);
  if (l.wave && l.wave->format_tag && riff::IsWaveAudio(*l.wave->format_tag)) l.format = Format::kWav;
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  if (l.format == Format::kFlac || l.format == Format::kOgg || l.format == Format::kMp4) {
    l.span.start = from;
    TrailingBlocks(file, l);
  } else {
    l.id3v2.clear();
  }
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return l;
}

}  // namespace audio
