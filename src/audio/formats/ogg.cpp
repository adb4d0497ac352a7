// Ogg: pages ("OggS", a granule position, a serial number, a table of
// segment sizes) carrying packets; the first packet says the codec, the
// second holds the Vorbis comment, the last page's granule position the
// length.
#include <cmath>
#include <cstring>

#include "audio/formats/other.h"

namespace audio::formats {

namespace {

struct Page {
  std::int64_t at = 0, body = 0, body_size = 0;
  std::uint64_t granule = 0;
  std::uint32_t serial = 0;
  std::string lacing;
};

std::optional<Page> ReadPage(RandomAccessFile& file, std::int64_t at) {
  std::string_view h = file.Read(at, 27);
  if (h.size() < 27 || h.substr(0, 4) != "OggS" || h[4] != 0) return std::nullopt;
  Page p;
  p.at = at;
  p.granule = Le(h, 6, 8);
  p.serial = static_cast<std::uint32_t>(Le(h, 14, 4));
  const std::size_t segments = static_cast<unsigned char>(h[26]);
  std::string_view lacing = file.Read(at + 27, segments);
  if (lacing.size() < segments) return std::nullopt;
  p.lacing.assign(lacing);
  p.body = at + 27 + static_cast<std::int64_t>(segments);
  for (char c : p.lacing) p.body_size += static_cast<unsigned char>(c);
  return p;
}

// The packets of the first logical stream, one after another, read from
// their pages as they are needed: a packet's bytes past what is kept are
// passed over without being read (a cover picture in the comments).
class Packets final : public ByteSource {
 public:
  Packets(RandomAccessFile& file, const Page& first) : file_(file), page_(first), serial_(first.serial) {}

  // Moves to the start of the next packet; false when there is none.
  bool Next() {
    // Pass over the rest of the current packet.
    pos_ = seg_end_;
    while (!ended_) {
      if (!Segment()) return false;
      pos_ = seg_end_;
    }
    ended_ = false;
    return true;
  }

  // Up to n bytes of the current packet, fewer when it ends first.
  std::string Head(std::size_t n) {
    std::string out;
    while (out.size() < n) {
      if (pos_ == seg_end_) {
        if (ended_ || !Segment()) break;
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n - out.size()), seg_end_ - pos_));
      std::string_view b = file_.Read(pos_, k);
      if (b.size() < k) break;
      out.append(b);
      pos_ += static_cast<std::int64_t>(k);
    }
    return out;
  }

  bool Take(std::size_t n, std::size_t keep, std::string* out) override {
    if (out != nullptr) out->clear();
    while (n > 0) {
      if (pos_ == seg_end_) {
        if (ended_ || !Segment()) return false;
        continue;
      }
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

 private:
  // The next segment of the current packet into [pos_, seg_end_).
  bool Segment() {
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
    ended_ = size < 255;
    return true;
  }

  static constexpr int kMaxPages = 1 << 16;  // 4 GiB of pages at most for one packet
  RandomAccessFile& file_;
  Page page_;
  std::uint32_t serial_;
  std::size_t segment_ = 0;
  std::int64_t offset_ = page_.body, pos_ = page_.body, seg_end_ = page_.body;
  bool ended_ = false;
  int pages_ = 0;
};

// The last granule position of stream `serial`: its last page in the
// file's last 8 KiB (where it is in any file made by an encoder), else in
// the last 64 KiB, else the last 256 KiB (a page is at most 64 KiB).
std::optional<std::uint64_t> LastGranule(RandomAccessFile& file, std::uint32_t serial) {
  for (std::int64_t span : {8 * 1024, 64 * 1024, 256 * 1024}) {
    const std::int64_t from = std::max<std::int64_t>(0, file.size() - span);
    std::string_view tail = file.Read(from, static_cast<std::size_t>(file.size() - from));
    if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
    for (std::size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
      if (tail[i] != 'O' || tail.compare(i, 4, "OggS") != 0 || tail[i + 4] != 0) continue;
      if (static_cast<std::uint32_t>(Le(tail, i + 14, 4)) != serial) continue;
      const std::uint64_t g = Le(tail, i + 6, 8);
      if (g != ~std::uint64_t{0}) return g;
    }
    if (from == 0) break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadOggCommentPacket(RandomAccessFile& file, std::int64_t at) {
  std::optional<Page> first = ReadPage(file, at);
  if (!first) return std::nullopt;
  Packets packets(file, *first);
  if (!packets.Next()) return std::nullopt;
  std::string packet = packets.Head(256 << 20);
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return packet;
}

std::optional<OtherInfo> ReadOgg(RandomAccessFile& file, std::int64_t at, bool want_items) {
  std::optional<Page> first = ReadPage(file, at);
  if (!first) return std::nullopt;
  OtherInfo info;
  info.format = "ogg";
  Packets packets(file, *first);
  const std::string id = packets.Head(64);
  int preskip = 0;
  std::int32_t nominal = 0;  // Vorbis's own bit rate, in bit/s, when the encoder gave one
  bool vorbis = false, opus = false;
  if (id.size() >= 30 && id.compare(0, 7, "\x01vorbis") == 0) {
    vorbis = true;
    info.format = "ogg-vorbis";
    info.codec = "vorbis";
    info.channels = static_cast<unsigned char>(id[11]);
    info.sample_rate = static_cast<int>(Le(id, 12, 4));
    nominal = static_cast<std::int32_t>(Le(id, 20, 4));
  } else if (id.size() >= 19 && id.compare(0, 8, "OpusHead") == 0) {
    opus = true;
    info.format = "ogg-opus";
    info.codec = "opus";
    info.channels = static_cast<unsigned char>(id[9]);
    preskip = static_cast<int>(Le(id, 10, 2));
    info.sample_rate = 48000;  // Opus always decodes at 48 kHz
  } else if (id.size() >= 5 && id.compare(0, 5, "\x7F" "FLAC") == 0) {
    info.codec = "flac";
  } else if (id.size() >= 8 && id.compare(0, 8, "Speex   ") == 0) {
    info.codec = "speex";
  }
  FieldsBuilder fields;
  if ((vorbis || opus) && packets.Next()) {
    std::string magic;
    const std::size_t magic_size = vorbis ? 7 : 8;
    if (packets.Take(magic_size, magic_size, &magic) && magic == (vorbis ? std::string("\x03vorbis") : std::string("OpusTags"))) {
      ReadVorbisComment(packets, fields, want_items ? &info.items : nullptr, &info.pictures);
      info.tags = "Vorbis";
    }
  }
  info.fields = fields.Finish();
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  if ((vorbis || opus) && info.sample_rate > 0 && info.channels > 0) {
    std::optional<std::uint64_t> granule = LastGranule(file, first->serial);
    if (granule && *granule > static_cast<std::uint64_t>(preskip) && *granule < (std::uint64_t{1} << 62)) {
      info.valid = true;
      info.duration = static_cast<double>(*granule - static_cast<std::uint64_t>(preskip)) / info.sample_rate;
      if (nominal > 0) info.bitrate = Kbps(nominal, 1);
      else if (info.duration > 0) info.bitrate = Kbps(static_cast<double>(file.size() - at) * 8, info.duration);
    }
  }
  return info;
}

}  // namespace audio::formats
