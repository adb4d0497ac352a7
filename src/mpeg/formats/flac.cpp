// FLAC: "fLaC", then metadata blocks (a byte of type and last-block flag,
// a 24-bit size) before the audio frames.
#include <cmath>

#include "mpeg/formats/other.h"

namespace mpeg::formats {

namespace {

// One stretch of the file, read in order.
class FileBytes final : public ByteSource {
 public:
  FileBytes(RandomAccessFile& file, std::int64_t at, std::int64_t end) : file_(file), at_(at), end_(end) {}
  bool Take(std::size_t n, std::size_t keep, std::string* out) override {
    if (static_cast<std::int64_t>(n) > end_ - at_) return false;
    if (out != nullptr) {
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

// No real file has more blocks; a file that claims to is not read further.
constexpr int kMaxBlocks = 4096;

}  // namespace

std::optional<OtherInfo> ReadFlac(RandomAccessFile& file, std::int64_t at, bool want_items) {
  OtherInfo info;
  info.format = "flac";
  info.codec = "flac";
  FieldsBuilder fields;
  std::int64_t total_samples = 0;
  std::int64_t pos = at + 4;
  bool last = false, comments = false;
  for (int n = 0; !last && n < kMaxBlocks; ++n) {
    std::string_view header = file.Read(pos, 4);
    if (header.size() < 4) break;
    const int type = static_cast<unsigned char>(header[0]) & 0x7F;
    last = (static_cast<unsigned char>(header[0]) & 0x80) != 0;
    const std::int64_t length = static_cast<std::int64_t>(Be(header, 1, 3)), body = pos + 4;
    if (length > file.size() - body) break;  // a block past the end: no more metadata to trust
    if (type == 0 && length >= 34) {
      std::string_view s = file.Read(body, 34);
      if (s.size() < 34) break;
      auto b = [&](int i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(s[static_cast<std::size_t>(i)])); };
      info.sample_rate = static_cast<int>(b(10) << 12 | b(11) << 4 | b(12) >> 4);
      info.channels = static_cast<int>(((b(12) >> 1) & 7) + 1);
      info.bits = static_cast<int>(((b(12) & 1) << 4 | b(13) >> 4) + 1);
      total_samples = static_cast<std::int64_t>((b(13) & 0x0F) << 32 | b(14) << 24 | b(15) << 16 | b(16) << 8 | b(17));
      info.valid = info.sample_rate > 0;
    } else if (type == 4 && !comments) {
      FileBytes source(file, body, body + length);
      // A comment cut short keeps what it gave before its end.
      ReadVorbisComment(source, fields, want_items ? &info.items : nullptr, &info.pictures);
      comments = true;
    } else if (type == 6) {
      std::string_view head = file.Read(body, static_cast<std::size_t>(std::min<std::int64_t>(length, 8 * 1024)));
      if (std::optional<Picture> p = ParsePictureHeader(head)) info.pictures.push_back(std::move(*p));
    }
    pos = body + length;
  }
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  if (comments) info.tags = "Vorbis";
  info.fields = fields.Finish();
  if (info.valid && total_samples > 0) {
    info.duration = static_cast<double>(total_samples) / info.sample_rate;
    info.bitrate = Kbps(static_cast<double>(file.size() - pos) * 8, info.duration);
  }
  return info;
}

}  // namespace mpeg::formats
