/*
 * Identifies the codec of an Ogg stream, lists its tags, pictures and length, and extracts a
 * picture. Read comes first: it walks the first two packets and leaves a Headers that Show and
 * FindPicture work from. Show goes back to the file for the stream's last granule position, from
 * which it derives the duration. FindPicture walks the packets again from the first page to fetch
 * the full value of one entry. Read and LastGranule check the file's status, so that a read error
 * is not taken for missing data.
 */
#include <algorithm>

#include "audio/core/base64.h"
#include "audio/core/bytes.h"
#include "audio/ogg/ogg.h"

namespace audio::ogg {

namespace {

// The last granule position of stream `serial` before `end`: its last page
// in the last 8 KiB (where it is in any file made by an encoder), else in
// the last 64 KiB, else the last 256 KiB (a page is at most 64 KiB).
std::optional<std::uint64_t> LastGranule(RandomAccessFile& file, std::uint32_t serial, std::int64_t end) {
  for (std::int64_t span : {8 * 1024, 64 * 1024, 256 * 1024}) {
    const std::int64_t from = std::max<std::int64_t>(0, end - span);
    std::string_view tail = file.Read(from, static_cast<std::size_t>(end - from));
    if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
    // Starts at the last offset where a 27-byte page header still fits and goes backwards, so the
    // first match is the latest page. A tail shorter than that skips the loop.
    for (std::size_t i = tail.size() >= 27 ? tail.size() - 27 + 1 : 0; i-- > 0;) {
      if (tail[i] != 'O' || tail.compare(i, 4, "OggS") != 0 || tail[i + 4] != 0) continue;
      if (static_cast<std::uint32_t>(Le(tail, i + 14, 4)) != serial) continue;
      const std::uint64_t g = Le(tail, i + 6, 8);
      // All bits set marks a page on which no packet ends; it carries no position, so the search
      // goes on to an earlier page.
      if (g != ~std::uint64_t{0}) return g;
    }
    // The span already reached the start of the file, so a wider one would search the same bytes
    // again.
    if (from == 0) break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Headers> Read(RandomAccessFile& file, std::int64_t at, vorbis::Keep keep) {
  std::optional<Page> first = ReadPage(file, at);
  if (!first) return std::nullopt;
  Headers h;
  h.first = *first;
  Packets packets(file, *first);
  h.id = packets.Head(64);
  // The minimum lengths matter as much as the magic: Show reads fixed offsets of id without
  // checking, up to byte 23 for Vorbis and byte 11 for Opus. A shorter packet stays kOther.
  if (h.id.size() >= 30 && h.id.compare(0, 7, "\x01vorbis") == 0) h.codec = Codec::kVorbis;
  else if (h.id.size() >= 19 && h.id.compare(0, 8, "OpusHead") == 0) h.codec = Codec::kOpus;
  else if (h.id.size() >= 5 && h.id.compare(0, 5, "\x7F" "FLAC") == 0) h.codec = Codec::kFlac;
  else if (h.id.size() >= 8 && h.id.compare(0, 8, "Speex   ") == 0) h.codec = Codec::kSpeex;
  if ((h.codec == Codec::kVorbis || h.codec == Codec::kOpus) && packets.Next()) {
    const std::string magic = h.codec == Codec::kVorbis ? std::string("\x03vorbis", 7) : std::string("OpusTags");
    std::string start;
    // Take leaves the packet just after the magic, where Parse continues. If the magic differs the
    // headers are still returned, without a comment. FindPicture needs the magic's length later to
    // turn an entry's offset into one within the packet.
    if (packets.Take(magic.size(), magic.size(), &start) && start == magic) {
      h.magic = magic.size();
      h.comment = vorbis::Parse(packets, keep);
    }
  }
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return h;
}

Listing Show(RandomAccessFile& file, const Headers& h, std::int64_t end, bool entries) {
  Listing out;
  out.format = "ogg";
  Properties& p = out.properties;
  int preskip = 0, rate = 0, channels = 0;
  std::int32_t nominal = 0;  // Vorbis's own bit rate, in bit/s, when the encoder gave one
  switch (h.codec) {
    case Codec::kVorbis:
      out.format = "ogg-vorbis";
      out.codec = "vorbis";
      channels = static_cast<unsigned char>(h.id[11]);
      // A rate too large for int turns negative and fails the test for rate > 0 below, which
      // leaves the properties unset. FLAC and Speex streams end there too, as their rate and
      // channels stay 0.
      rate = static_cast<int>(Le(h.id, 12, 4));
      nominal = static_cast<std::int32_t>(Le(h.id, 20, 4));
      break;
    case Codec::kOpus:
      out.format = "ogg-opus";
      out.codec = "opus";
      channels = static_cast<unsigned char>(h.id[9]);
      preskip = static_cast<int>(Le(h.id, 10, 2));
      rate = 48000;  // Opus always decodes at 48 kHz
      break;
    case Codec::kFlac: out.codec = "flac"; break;
    case Codec::kSpeex: out.codec = "speex"; break;
    default: break;
  }
  FieldsBuilder fields;
  if (h.comment) {
    out.tags = "Vorbis";
    vorbis::AddFields(*h.comment, fields);
    if (entries)
      for (std::size_t i : vorbis::Listed(*h.comment)) out.entries.push_back(vorbis::Show(h.comment->entries[i]));
    // Pictures are listed even when entries is false. FindPicture counts with the same PictureOf
    // test in the same order, so its n matches the position in this list.
    for (const vorbis::Entry& e : h.comment->entries)
      if (std::optional<vorbis::PictureHead> pic = vorbis::PictureOf(e)) out.pictures.push_back(pic->shown);
  }
  out.fields = fields.Finish();
  if (rate > 0 && channels > 0) {
    std::optional<std::uint64_t> granule = LastGranule(file, h.first.serial, end);
    // The first bound keeps the unsigned subtraction below from wrapping, and the second drops
    // absurd positions. An Opus stream with granule 480312 and preskip 312 has 480000 samples,
    // which at 48000 Hz is 10 seconds.
    if (granule && *granule > static_cast<std::uint64_t>(preskip) && *granule < (std::uint64_t{1} << 62)) {
      p.valid = true;
      p.sample_rate = rate;
      p.channels = channels;
      const double duration = static_cast<double>(*granule - static_cast<std::uint64_t>(preskip)) / rate;
      p.duration = duration;
      if (nominal > 0) p.bitrate = Kbps(nominal, 1);
      else if (duration > 0) p.bitrate = Kbps(static_cast<double>(end - h.first.at) * 8, duration);
    }
  }
  return out;
}

std::optional<std::string> FindPicture(RandomAccessFile& file, const Headers& h, std::size_t n) {
  if (!h.comment || n == 0) return std::nullopt;
  for (const vorbis::Entry& e : h.comment->entries) {
    // n goes down only on entries that are pictures and reaches 0 at the wanted one. The check for
    // n == 0 above keeps this from wrapping.
    if (!vorbis::PictureOf(e) || --n > 0) continue;
    // The comment packet, whole, and the entry's value in it.
    Packets packets(file, h.first);
    if (!packets.Next()) return std::nullopt;
    // The entry's offset counts from the end of the magic and points at its 4-byte length, which
    // the key and the equals sign follow. With a magic of 8, e.at 20 and a key of 22 bytes, the
    // value starts at 8 + 20 + 4 + 22 + 1 = 55.
    const std::uint64_t value_at = h.magic + e.at + 4 + e.key.size() + 1;
    std::string value;
    // The first Take keeps nothing and just moves to the value; the second must deliver all of it,
    // or there is no picture.
    if (!packets.Take(static_cast<std::size_t>(value_at), 0, nullptr) || !packets.Take(e.value_size(), e.value_size(), &value))
      return std::nullopt;
    const std::string body = Base64Prefix(value, std::string::npos);
    std::optional<vorbis::PictureHead> head = vorbis::ParsePictureHead(body, body.size());
    if (!head) return std::nullopt;
    // The decoded value starts with the picture's own header, so the image is cut out at data_at.
    return body.substr(static_cast<std::size_t>(head->data_at), static_cast<std::size_t>(head->shown.size));
  }
  return std::nullopt;
}

}  // namespace audio::ogg
