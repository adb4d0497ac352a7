// A Vorbis comment, as FLAC, Ogg Vorbis and Opus keep their tags: the
// vendor, then a count and entries "KEY=value", each a length and bytes.
// One parser reads it into one model for every reader and writer: each
// entry with its place and size, its key, and as much of its value as a
// reader needs. What mpgReadInfo shows (the fields, FRAME.i, PICTURE.i)
// and what mpgWriteInfo changes are both taken from that model, so that
// entry i is the same entry for both, and an entry nobody is shown is
// kept all the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/listing.h"
#include "audio/core/named_fields.h"
#include "audio/core/random_access.h"
#include "audio/vorbis/picture_block.h"

namespace audio::vorbis {

// Reads bytes in order from wherever a format keeps them (one stretch of
// the file, or an Ogg packet spread over pages), taking at most `keep` of
// the next `n` bytes and passing over the rest unread.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // False when fewer than n bytes are left.
  virtual bool Take(std::size_t n, std::size_t keep, std::string* out) = 0;
};

// Bytes at hand.
class MemoryBytes final : public ByteSource {
 public:
  explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
  bool Take(std::size_t n, std::size_t keep, std::string* out) override;

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// A stretch of a file, read in order.
class FileBytes final : public ByteSource {
 public:
  FileBytes(RandomAccessFile& file, std::int64_t at, std::int64_t end) : file_(file), at_(at), end_(end) {}
  bool Take(std::size_t n, std::size_t keep, std::string* out) override;

 private:
  RandomAccessFile& file_;
  std::int64_t at_, end_;
};

// A key is looked for in an entry's first bytes only: an entry without
// "=" there has no key (no reader shows it; it is kept as it is).
inline constexpr std::size_t kMaxKey = 1024;

struct Entry {
  std::uint64_t at = 0;    // where its length is, counted from the comment's first byte
  std::uint32_t size = 0;  // its bytes, after the length
  bool keyed = false;      // "=" within its first kMaxKey bytes
  std::string key;         // the bytes before "=", as stored
  std::string head;        // the value's first bytes, as many as the parse kept
  std::string tail;        // a picture's last two bytes (its base64 padding)
  std::uint32_t value_size() const { return keyed ? size - static_cast<std::uint32_t>(key.size()) - 1 : 0; }
  bool is_picture() const;  // METADATA_BLOCK_PICTURE, in any case
};

struct Comment {
  std::uint32_t vendor_size = 0;
  std::uint32_t count = 0;  // the entries it says it has
  std::vector<Entry> entries;
  std::uint64_t size = 0;  // its bytes, vendor to the end of its last entry read
  bool complete = false;   // every entry it counts read to its end
};

// What of each value the parse keeps: the reader's needs (a value as far as
// it is shown, a picture's head), or nothing of values nobody reads.
enum class Keep { kShown, kFields };
// The comment at the source's start. One cut short keeps the entries before
// the cut (`complete` false).
Comment Parse(ByteSource& source, Keep keep);

// The entries FRAME.i lists, in order: those with a key.
std::vector<std::size_t> Listed(const Comment& comment);
// An entry as FRAME.i shows it.
audio::Entry Show(const Entry& entry);
// A picture entry's picture, when its head reads as one whose data fits
// the entry.
std::optional<PictureHead> PictureOf(const Entry& entry);

// The named field a key gives (any case), if any.
std::optional<Named> FieldOfKey(std::string_view key);
// The key a named field is written under.
std::string_view KeyOfField(Named n);
// Adds the named fields' values to `fields`.
void AddFields(const Comment& comment, FieldsBuilder& fields);

// The bytes of a comment: the vendor's (`vendor`, as stored) and entries'.
std::string Serialize(std::string_view vendor, const std::vector<std::string>& entries);

}  // namespace audio::vorbis
