// FLAC: "fLaC", then metadata blocks (a byte of type and last-block flag,
// a 24-bit size) before the audio frames.
#include <cmath>

#include "audio/formats/other.h"

namespace audio::formats {

namespace {

// One stretch of the file, read in order.
class FileBytes final : public ByteSource {
 public:
  FileBytes(RandomAccessFile& file, std::int64_t at, std::int64_t end) : file_(file), at_(at), end_(end) {}
  bool Take(std::size_t n, std::size_t keep, std::string* out) override {
    // A request past the end fails without moving, so a smaller one can still succeed.
    if (static_cast<std::int64_t>(n) > end_ - at_) return false;
    if (out != nullptr) {
      // Only `keep` bytes are read out, but the position moves by all n. A huge value thus costs
      // little memory, and a null `out` just skips it.
      const std::size_t k = std::min(n, keep);
      std::string_view b = file_.Read(at_, k);
      if (b.size() < k) return false;
      out->assign(b);
    }
    at_ += static_cast<std::int64_t>(n);
    return true;
  }

 private:
  RandomAccessFile& file_;
  std::int64_t at_, end_;
};

}  // namespace

std::optional<FlacBlock> FlacBlocks::Next() {
  // After the last block, a bad header or the block limit, each further call gives nothing.
  if (finished_ || stopped_ || count_ >= kMaxFlacBlocks) return std::nullopt;
  std::string_view h = file_.Read(pos_, 4);
  FlacBlock b;
  if (h.size() == 4) {
    b.type = static_cast<unsigned char>(h[0]) & 0x7F;
    b.last = (static_cast<unsigned char>(h[0]) & 0x80) != 0;
    b.at = pos_;
    b.body = pos_ + 4;
    // The size leaves out the 4 header bytes: 84 00 00 28 is a last block of type 4 with a 40-byte
    // body, ending 44 bytes after its start.
    b.end = b.body + static_cast<std::int64_t>(Be(h, 1, 3));
  }
  if (h.size() < 4 || b.end > file_.size()) {
    // The position stays at the bad header and finished_ stays false. WriteFlac refuses such a
    // file, while ReadFlac keeps the blocks before it.
    stopped_ = true;
    return std::nullopt;
  }
  ++count_;
  pos_ = b.end;
  finished_ = b.last;
  return b;
}

std::optional<OtherInfo> ReadFlac(RandomAccessFile& file, std::int64_t at, bool want_items) {
  OtherInfo info;
  info.format = "flac";
  info.codec = "flac";
  FieldsBuilder fields;
  std::int64_t total_samples = 0;
  bool comments = false;
  FlacBlocks walk(file, at);
  // A block past the end stops the walk: no more metadata to trust.
  while (std::optional<FlacBlock> block = walk.Next()) {
    const int type = block->type;
    const std::int64_t length = block->size(), body = block->body;
    if (type == 0 && length >= 34) {
      std::string_view s = file.Read(body, 34);
      if (s.size() < 34) break;
      auto b = [&](int i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(s[static_cast<std::size_t>(i)])); };
      // 20 bits of rate: 0A C4 4x gives 0xAC44, or 44100. Channels (3 bits) and depth (5 bits)
      // follow, each stored less one, so 1 and 15 mean stereo at 16 bits.
      info.sample_rate = static_cast<int>(b(10) << 12 | b(11) << 4 | b(12) >> 4);
      info.channels = static_cast<int>(((b(12) >> 1) & 7) + 1);
      info.bits = static_cast<int>(((b(12) & 1) << 4 | b(13) >> 4) + 1);
      total_samples = static_cast<std::int64_t>((b(13) & 0x0F) << 32 | b(14) << 24 | b(15) << 16 | b(16) << 8 | b(17));
      info.valid = info.sample_rate > 0;
    } else if (type == 4 && !comments) {
      // The first comment block alone is read, the same one that WriteFlac edits.
      FileBytes source(file, body, body + length);
      // A comment cut short keeps what it gave before its end.
      ReadVorbisComment(source, fields, want_items ? &info.items : nullptr, &info.pictures);
      comments = true;
    } else if (type == 6) {
      // The picture's type and texts come before its image, so the start is enough. WriteFlac
      // reads the same 8 KB, which keeps its list of picture blocks in step with this one.
      std::string_view head = file.Read(body, static_cast<std::size_t>(std::min<std::int64_t>(length, 8 * 1024)));
      if (std::optional<Picture> p = ParsePictureHeader(head)) info.pictures.push_back(std::move(*p));
    }
  }
  const std::int64_t pos = walk.next_at();
  // Failed reads look like short ones above, so the status is checked once, after the last read.
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  if (comments) info.tags = "Vorbis";
  info.fields = fields.Finish();
  // A sample count of 0 means unknown in FLAC, and leaves the duration unset.
  if (info.valid && total_samples > 0) {
    info.duration = static_cast<double>(total_samples) / info.sample_rate;
    // Only the bytes after the metadata count, so a large picture does not raise the bit rate.
    info.bitrate = Kbps(static_cast<double>(file.size() - pos) * 8, info.duration);
  }
  return info;
}

}  // namespace audio::formats
