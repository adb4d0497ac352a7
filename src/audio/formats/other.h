// Audio files that are not MPEG audio: FLAC, Ogg (Vorbis, Opus) and MP4,
// read for what mpgReadInfo shows of any file: the named fields from the
// container's own tags, each item of those tags, the pictures, and the
// stream's properties. Every read goes through RandomAccessFile, so a file
// is read only as far as its metadata and the values asked for need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/core/named_fields.h"

namespace audio::formats {

// One item of a container's tags, for the frames list: its key as the
// container spells it, its text (empty for binary data) and its size.
struct Item {
  std::string key, text;
  std::int64_t size = 0;
};

// A picture: the ID3v2 picture type (3 for a front cover), its MIME type,
// description and size in bytes.
struct Picture {
  int type = 0;
  std::string mime, desc;
  std::int64_t size = 0;
};

struct OtherInfo {
  std::string format;  // "flac", "ogg-vorbis", "ogg-opus", "ogg", "mp4", "wav"
  std::string codec;   // "flac", "vorbis", "opus", "aac", "alac", ...
  std::string tags;    // the tags found: "Vorbis", "MP4", "ID3v2.3", "RIFF INFO", or empty
  NamedFields fields;
  std::vector<Item> items;
  std::vector<Picture> pictures;
  // The stream's properties, when they could be read (`valid`).
  bool valid = false;
  int sample_rate = 0, channels = 0, bits = 0;  // bits: 0 where the format has none
  double duration = 0;                           // seconds
  std::int64_t bitrate = 0;                      // kbit/s, the average over the audio
};

// The container that starts at `at` (after any ID3v2 tags), if it is one
// of these.
enum class Container { kNone, kFlac, kOgg, kMp4, kWav };
Container Sniff(RandomAccessFile& file, std::int64_t at);

std::optional<OtherInfo> ReadFlac(RandomAccessFile& file, std::int64_t at, bool want_items);

// A FLAC metadata block as its header gives it.
struct FlacBlock {
  int type = 0;
  bool last = false;
  std::int64_t at = 0, body = 0, end = 0;
  std::int64_t size() const { return end - body; }
};

// FLAC's metadata blocks, walked from the first one after the "fLaC" mark
// at `at`, a header read each. The walk ends after the block marked last,
// at a header cut short, at a block that runs past the end of the file, or
// after kMaxFlacBlocks (no real file has more): `finished()` says whether
// it ended after the last block, `next_at()` is where it stopped.
inline constexpr int kMaxFlacBlocks = 4096;
class FlacBlocks {
 public:
  FlacBlocks(RandomAccessFile& file, std::int64_t at) : file_(file), pos_(at + 4) {}
  std::optional<FlacBlock> Next();
  bool finished() const { return finished_; }
  std::int64_t next_at() const { return pos_; }

 private:
  RandomAccessFile& file_;
  std::int64_t pos_;
  int count_ = 0;
  bool finished_ = false, stopped_ = false;
};
std::optional<OtherInfo> ReadOgg(RandomAccessFile& file, std::int64_t at, bool want_items);
std::optional<OtherInfo> ReadMp4(RandomAccessFile& file, std::int64_t at, bool want_items);

// An MP4 atom as its header gives it: a 32-bit size, or 1 and a 64-bit
// one after the type, or 0 for "to `limit`"; nothing when the header is cut
// short or the atom does not fit before `limit`.
struct Atom {
  std::int64_t at = 0, body = 0, end = 0;
  std::string type;
  std::int64_t size() const { return end - body; }
};
std::optional<Atom> AtomAt(RandomAccessFile& file, std::int64_t at, std::int64_t limit);
// A RIFF/WAVE file of other audio than MPEG (whose frames the MPEG reader
// takes); ID3v2 text in an "id3 " chunk read as `how` says.
std::optional<OtherInfo> ReadWav(RandomAccessFile& file, bool want_items, id3v2::EightBit how);
// What a RIFF/WAVE file's chunks say, in one walk over them: the format
// tag of its fmt chunk, where its data chunk ends (when its size says so),
// where the ID3v2 tag of an "id3 " chunk starts.
struct RiffLayout {
  std::optional<std::uint32_t> format_tag;
  std::optional<std::int64_t> data_end, id3_at;
  bool data_unsized = false;  // a data chunk of size 0 or past the end
};
std::optional<RiffLayout> ReadRiffLayout(RandomAccessFile& file);

// ---- shared by the readers ----

// `bytes` bytes at `at` as an integer, least significant first (Ogg, RIFF,
// Vorbis comments, APEv2) or most significant first (FLAC, MP4).
inline std::uint64_t Le(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint64_t Be(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
// Bits over seconds in kbit/s, rounded; held at a million kbit/s, so that a
// length that lies (one sample of a huge file) cannot overflow it.
inline std::int64_t Kbps(double bits, double seconds) {
  const double k = seconds > 0 ? bits / seconds / 1000 : 0;
  return k > 1e6 ? 1000000 : k < 0 ? 0 : static_cast<std::int64_t>(k + 0.5);
}
inline std::uint32_t Le32(std::string_view b, std::size_t at = 0) { return static_cast<std::uint32_t>(Le(b, at, 4)); }
inline std::uint32_t Be32(std::string_view b, std::size_t at) { return static_cast<std::uint32_t>(Be(b, at, 4)); }

// Collects the values of the named fields as tags give them, one by one,
// then gives them as mpgReadInfo shows them: several values joined with
// "; " (each field's list kept), bounded as ID3v2 values are, "5/12" as
// track 5 of 12, the year as the date's first four digits.
class FieldsBuilder {
 public:
  void Add(Named n, std::string_view value);
  NamedFields Finish();

 private:
  std::array<std::vector<std::string>, kNamedCount> values_;
};

// `s` as valid UTF-8 (ill-formed sequences replaced as ID3v2 text is), at
// most `max` bytes, cut between characters.
std::string ValidUtf8(std::string_view s, std::size_t max = 4096);

// A Vorbis comment's key (any case) as a named field, if it is one.
std::optional<Named> VorbisKey(std::string_view key);

// Reads bytes in order from wherever a format keeps them (one stretch of
// the file, or an Ogg packet spread over pages), taking at most `keep` of
// the next `n` bytes and passing over the rest unread.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // False when fewer than n bytes are left.
  virtual bool Take(std::size_t n, std::size_t keep, std::string* out) = 0;
};

// A Vorbis comment (vendor, then count and KEY=value entries, lengths
// little-endian) into `fields` and, when wanted, `items`; METADATA_BLOCK_PICTURE
// entries as pictures. False when it ends before its count says.
bool ReadVorbisComment(ByteSource& source, FieldsBuilder& fields, std::vector<Item>* items,
                       std::vector<Picture>* pictures);

// Where the bytes of the picture a reader lists as number `n` (from 1)
// lie: a stretch of the file, or the bytes decoded from a comment entry
// (METADATA_BLOCK_PICTURE's base64).
struct PictureBytes {
  std::int64_t at = 0, size = 0;
  std::optional<std::string> decoded;
};
std::optional<PictureBytes> FindPicture(RandomAccessFile& file, Container container, std::int64_t at, std::size_t n);

// The bytes base64 text decodes to, up to its end or `max` bytes.
std::string Base64Prefix(std::string_view s, std::size_t max);

// Ogg's comment packet, whole (its magic first), of the stream starting
// at `at`.
std::optional<std::string> ReadOggCommentPacket(RandomAccessFile& file, std::int64_t at);

// Where the image data starts in a picture block's body, when its lengths
// hold.
std::optional<std::size_t> PictureDataAt(std::string_view body);

// A FLAC picture block's body (also the content of METADATA_BLOCK_PICTURE),
// read up to its data, whose size it gives.
std::optional<Picture> ParsePictureHeader(std::string_view body, std::int64_t* data_size = nullptr);

}  // namespace audio::formats
