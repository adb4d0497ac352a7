/*
 * Read walks the block headers from the stream's mark, and each accepted block moves the position
 * to its end, while STREAMINFO, the first comment and the picture heads are parsed on the way.
 * Show and FindPicture then work from that Metadata, whose offsets are partly relative to a
 * block's body and must be added to it. Damage ends the walk but keeps what was gathered, whereas
 * a read error discards everything.
 */
#include <algorithm>

#include "audio/core/base64.h"
#include "audio/core/bytes.h"
#include "audio/flac/flac.h"

namespace audio::flac {

namespace {

constexpr std::int64_t kStreamInfoSize = 34;

StreamInfo ParseStreamInfo(std::string_view s) {
  // Going through unsigned char prevents sign extension, and the 64-bit result lets b(13) be
  // shifted by 32 below.
  auto b = [&](int i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(s[static_cast<std::size_t>(i)])); };
  StreamInfo info;
  // The rate is 20 bits: bytes 0x0A, 0xC4 and a high nibble of 4 give 0xA000 + 0xC40 + 4 = 44100.
  info.sample_rate = static_cast<int>(b(10) << 12 | b(11) << 4 | b(12) >> 4);
  info.channels = static_cast<int>(((b(12) >> 1) & 7) + 1);
  // Five bits across two bytes, stored one less than the depth: a low bit of 0 and a nibble of 15
  // give 16.
  info.bits = static_cast<int>(((b(12) & 1) << 4 | b(13) >> 4) + 1);
  info.samples = static_cast<std::int64_t>((b(13) & 0x0F) << 32 | b(14) << 24 | b(15) << 16 | b(16) << 8 | b(17));
  return info;
}

// Why the block `b`, number `n` of the walk, is no block of a sound stream.
std::string Damage(const Block& b, int n, std::int64_t end) {
  if (b.end > end) return "a block runs past the end of the file";
  if (b.type == 127) return "a block of type 127, which no block has";
  if (b.type == kStreamInfo && b.size() != kStreamInfoSize) return "a STREAMINFO block of another size than 34 bytes";
  if (n > 0 && b.type == kStreamInfo) return "a STREAMINFO block after the first block";
  // `n` counts from 0, so 4096 blocks pass and the next one is refused.
  if (n >= kMaxBlocks) return "more blocks than any real file has";
  return {};
}

}  // namespace

std::optional<Metadata> Read(RandomAccessFile& file, std::int64_t at, std::int64_t end, vorbis::Keep keep) {
  Metadata m;
  m.mark = at;
  std::int64_t pos = at + 4;
  for (int n = 0;; ++n) {
    std::string_view h = file.Read(pos, 4);
    if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
    // The file may go on past `end`, for instance with an ID3v1 block, so four bytes read are not
    // enough: they must also lie before `end`.
    if (h.size() < 4 || end - pos < 4) {
      m.damage = "a block header is cut short";
      break;
    }
    Block b;
    b.type = static_cast<unsigned char>(h[0]) & 0x7F;
    b.last = (static_cast<unsigned char>(h[0]) & 0x80) != 0;
    b.at = pos;
    b.body = pos + 4;
    b.end = b.body + static_cast<std::int64_t>(Be(h, 1, 3));
    // Tested before the block is stored or `pos` moves, so `blocks` holds only sound ones and
    // `audio_at` ends up at the start of the damaged one.
    if (std::string why = Damage(b, n, end); !why.empty()) {
      m.damage = std::move(why);
      break;
    }
    m.blocks.push_back(b);
    pos = b.end;
    const std::size_t index = m.blocks.size() - 1;
    if (n == 0 && b.type != kStreamInfo) m.no_stream_info = true;
    if (b.type == kStreamInfo) {
      std::string_view s = file.Read(b.body, kStreamInfoSize);
      if (s.size() < kStreamInfoSize) return std::nullopt;
      m.info = ParseStreamInfo(s);
    } else if (b.type == kComment && !m.comment_block) {
      // Only the first comment is parsed; later ones stay in `blocks` but add neither fields nor
      // pictures.
      vorbis::FileBytes source(file, b.body, b.end);
      m.comment = vorbis::Parse(source, keep);
      m.comment_block = index;
      for (std::size_t i = 0; i < m.comment.entries.size(); ++i)
        if (std::optional<vorbis::PictureHead> p = vorbis::PictureOf(m.comment.entries[i])) m.pictures.push_back({index, i, *p});
    } else if (b.type == kPicture) {
      // The head alone is read, never the image data. A block whose head does not parse stays in
      // `blocks` without being listed, so it takes no picture number.
      std::string_view head = file.Read(b.body, static_cast<std::size_t>(std::min<std::int64_t>(b.size(), vorbis::kPictureHead)));
      if (std::optional<vorbis::PictureHead> p = vorbis::ParsePictureHead(head, static_cast<std::uint64_t>(b.size())))
        m.pictures.push_back({index, std::nullopt, *p});
    }
    // Catches read errors from the parsing above, which could otherwise pass for a short comment
    // or a missing picture.
    if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
    if (b.last) break;
  }
  m.audio_at = pos;
  return m;
}

Listing Show(const Metadata& m, std::int64_t end, bool entries) {
  Listing out;
  out.format = "flac";
  out.codec = "flac";
  if (m.comment_block) out.tags = "Vorbis";
  FieldsBuilder fields;
  vorbis::AddFields(m.comment, fields);
  out.fields = fields.Finish();
  if (entries)
    for (std::size_t i : vorbis::Listed(m.comment)) out.entries.push_back(vorbis::Show(m.comment.entries[i]));
  for (const PictureRef& p : m.pictures) out.pictures.push_back(p.head.shown);
  // A rate of 0 leaves the properties not valid and keeps the division below from having a zero
  // divisor. 441000 samples at 44100 give 10 seconds; with a count of 0 the duration is 0 and no
  // bitrate is set.
  if (m.info && m.info->sample_rate > 0) {
    Properties& p = out.properties;
    p.valid = true;
    p.sample_rate = m.info->sample_rate;
    p.channels = m.info->channels;
    p.bits = m.info->bits;
    if (m.info->samples > 0) {
      const double duration = static_cast<double>(m.info->samples) / m.info->sample_rate;
      p.duration = duration;
      // The audio is what follows the metadata (where damage stopped the
      // walk, what follows the damage).
      p.bitrate = Kbps(static_cast<double>(end - m.audio_at) * 8, duration);
    } else {
      p.duration = 0;
    }
  }
  return out;
}

std::optional<PictureBytes> FindPicture(RandomAccessFile& file, const Metadata& m, std::size_t n) {
  if (n == 0 || n > m.pictures.size()) return std::nullopt;
  const PictureRef& p = m.pictures[n - 1];
  const Block& b = m.blocks[p.block];
  if (!p.entry) return PictureBytes{b.body + static_cast<std::int64_t>(p.head.data_at), static_cast<std::int64_t>(p.head.shown.size), {}};
  // The entry's value, whole, decoded.
  const vorbis::Entry& e = m.comment.entries[*p.entry];
  // `e.at` counts from the block's body to the entry's 4-byte length, which the key and "="
  // follow. A 22-character key thus puts the value 27 bytes after the entry's start.
  const std::int64_t value_at = b.body + static_cast<std::int64_t>(e.at) + 4 + static_cast<std::int64_t>(e.key.size()) + 1;
  std::string_view value = file.Read(value_at, e.value_size());
  if (value.size() < e.value_size()) return std::nullopt;
  const std::string body = Base64Prefix(value, std::string::npos);
  // Parsed again from the whole decoded value, so the offset and size used for the cut are checked
  // against the bytes really there.
  std::optional<vorbis::PictureHead> head = vorbis::ParsePictureHead(body, body.size());
  if (!head) return std::nullopt;
  PictureBytes out;
  out.size = static_cast<std::int64_t>(head->shown.size);
  out.decoded = body.substr(static_cast<std::size_t>(head->data_at), static_cast<std::size_t>(head->shown.size));
  return out;
}

}  // namespace audio::flac
