/*
 * Parses a Vorbis comment into entries that hold only as much of each value as a reader needs, and
 * turns these into fields, listings and picture heads. Parse draws on a ByteSource, whose Take
 * steps over n bytes but copies out at most `keep` of them, so memory and file are parsed by the
 * same code. An entry keeps its full size beside the shortened value, which lets PictureOf work
 * out a picture's length from a prefix. Serialize goes the other way, from whole entries to bytes.
 */
#include "audio/vorbis/comment.h"

#include <algorithm>

#include "audio/core/base64.h"
#include "audio/core/bytes.h"
#include "audio/core/utf8.h"
#include "text/case.h"

namespace audio::vorbis {

namespace {

// Entries past this count are not read: no real tag has so many.
constexpr std::uint32_t kMaxEntries = 100000;
// A picture's head takes this much base64 at most.
constexpr std::size_t kPictureBase64 = kPictureHead * 4 / 3 + 4;

constexpr std::string_view kPictureKey = "METADATA_BLOCK_PICTURE";

// The decoded length of base64 text of `size` characters whose last two
// are `tail`: four characters give three bytes, less one for each "=".
std::uint64_t DecodedSize(std::uint64_t size, std::string_view tail) {
  // 8 characters ending in "==" give 8 / 4 * 3 - 2 = 4 bytes. The test for n > 0 keeps a text of
  // under 4 characters from wrapping below zero.
  std::uint64_t n = size / 4 * 3;
  for (char c : tail)
    if (c == '=' && n > 0) --n;
  return n;
}

}  // namespace

bool MemoryBytes::Take(std::size_t n, std::size_t keep, std::string* out) {
  // Compared with what is left rather than by adding to at_, so a huge n from a damaged length
  // cannot overflow. A refused Take leaves the position where it was.
  if (n > bytes_.size() - at_) return false;
  if (out != nullptr) out->assign(bytes_.substr(at_, std::min(n, keep)));
  at_ += n;
  return true;
}

// Bytes beyond `keep` are passed over without being read, so a large picture costs only its head.
// With no `out` nothing is read at all; only the end is checked.
bool FileBytes::Take(std::size_t n, std::size_t keep, std::string* out) {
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

bool Entry::is_picture() const { return keyed && text::EqualsAsciiNoCase(key, kPictureKey); }

// Each early return leaves `complete` false and hands back the entries read so far, so a caller
// that means to rewrite the comment has to check it first.
Comment Parse(ByteSource& source, Keep keep) {
  Comment c;
  std::string bytes;
  if (!source.Take(4, 4, &bytes)) return c;
  c.vendor_size = Le32(bytes);
  if (!source.Take(c.vendor_size, 0, nullptr) || !source.Take(4, 4, &bytes)) return c;
  c.count = Le32(bytes);
  // Counts from the comment's start: the two 4-byte numbers and the vendor text.
  std::uint64_t at = 8 + static_cast<std::uint64_t>(c.vendor_size);
  for (std::uint32_t i = 0; i < c.count; ++i) {
    if (i >= kMaxEntries || !source.Take(4, 4, &bytes)) return c;
    Entry e;
    e.at = at;
    e.size = Le32(bytes);
    // The key first, as far as a key can be; then as much of the value as
    // a reader needs.
    const std::size_t first = std::min<std::size_t>(e.size, kMaxKey);
    std::string start;
    if (!source.Take(first, first, &start)) return c;
    // An entry with no "=" in its first kMaxKey bytes stays in the list without a key, so that
    // indexes into `entries` still match the stored order.
    const std::size_t eq = start.find('=');
    std::size_t rest = e.size - first;
    if (eq != std::string::npos) {
      e.keyed = true;
      e.key = start.substr(0, eq);
      e.head = start.substr(eq + 1);
    }
    std::size_t want = 0;
    if (e.is_picture()) {
      want = kPictureBase64;
    } else if (e.keyed && (keep == Keep::kShown || FieldOfKey(e.key))) {
      want = kMaxLongValue;
    }
    // Part of the value came along with the key: if 100 bytes are wanted and 30 are in the head,
    // 70 more are kept.
    want = want > e.head.size() ? want - e.head.size() : 0;
    std::string more;
    if (e.is_picture() && rest >= 2) {
      // A picture's length needs its last two characters too.
      if (!source.Take(rest - 2, want, &more) || !source.Take(2, 2, &e.tail)) return c;
    } else {
      if (!source.Take(rest, want, want > 0 ? &more : nullptr)) return c;
      if (e.is_picture()) e.tail = (e.head + more).substr((e.head + more).size() - std::min<std::size_t>(2, (e.head + more).size()));
    }
    e.head += more;
    at += 4 + static_cast<std::uint64_t>(e.size);
    c.entries.push_back(std::move(e));
    // Moved on after each whole entry, so that a comment cut short still tells where its last good
    // entry ends.
    c.size = at;
  }
  c.size = at;
  c.complete = true;
  return c;
}

std::vector<std::size_t> Listed(const Comment& comment) {
  // Gives indexes into comment.entries, not positions among the listed ones; entries without a key
  // are left out.
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < comment.entries.size(); ++i)
    if (comment.entries[i].keyed) out.push_back(i);
  return out;
}

audio::Entry Show(const Entry& e) {
  audio::Entry out;
  out.size = e.value_size();
  // A picture is listed by size alone, its base64 text left out, and its key in the standard
  // spelling however the file writes it.
  if (e.is_picture()) {
    out.id = std::string(kPictureKey);
    return out;
  }
  out.id = ValidUtf8(e.key, 256);
  out.text = ValidUtf8(e.head);
  return out;
}

std::optional<PictureHead> PictureOf(const Entry& e) {
  if (!e.is_picture()) return std::nullopt;
  // Only the head is decoded; the decoded length is worked out from the full size and the last two
  // characters.
  return ParsePictureHead(Base64Prefix(e.head, kPictureHead), DecodedSize(e.value_size(), e.tail));
}

std::optional<Named> FieldOfKey(std::string_view key) {
  // Several spellings lead to one field, so this cannot simply be turned round; KeyOfField picks
  // the one to write.
  static constexpr std::pair<std::string_view, Named> kKeys[] = {
      {"TITLE", Named::kTitle},
      {"ARTIST", Named::kArtist},
      {"ALBUM", Named::kAlbum},
      {"DATE", Named::kDate},
      {"YEAR", Named::kYear},
      {"TRACKNUMBER", Named::kTrack},
      {"TRACKTOTAL", Named::kTracks},
      {"TOTALTRACKS", Named::kTracks},
      {"GENRE", Named::kGenre},
      {"COMMENT", Named::kComment},
      {"DESCRIPTION", Named::kComment},
      {"ALBUMARTIST", Named::kAlbumArtist},
      {"ALBUM ARTIST", Named::kAlbumArtist},
      {"DISCNUMBER", Named::kDisc},
      {"DISCTOTAL", Named::kDiscs},
      {"TOTALDISCS", Named::kDiscs},
      {"COMPOSER", Named::kComposer},
      {"BPM", Named::kBpm},
      {"LYRICS", Named::kLyrics},
      {"UNSYNCEDLYRICS", Named::kLyrics},
      {"COMPILATION", Named::kCompilation},
  };
  for (const auto& [name, n] : kKeys)
    if (text::EqualsAsciiNoCase(key, name)) return n;
  return std::nullopt;
}

std::string_view KeyOfField(Named n) {
  // Indexed by the number of the Named value, so the order must follow that enum. DATE stands
  // twice because the year field is written under it too.
  static constexpr std::string_view kKeyOf[kNamedCount] = {
      "TITLE", "ARTIST", "ALBUM", "DATE", "TRACKNUMBER", "TRACKTOTAL", "GENRE", "COMMENT",
      "ALBUMARTIST", "DISCNUMBER", "DISCTOTAL", "COMPOSER", "DATE", "BPM", "LYRICS", "COMPILATION"};
  return kKeyOf[static_cast<std::size_t>(n)];
}

void AddFields(const Comment& comment, FieldsBuilder& fields) {
  for (const Entry& e : comment.entries) {
    if (!e.keyed) continue;
    if (std::optional<Named> n = FieldOfKey(e.key)) fields.Add(*n, e.head);
  }
}

std::string Serialize(std::string_view vendor, const std::vector<std::string>& entries) {
  std::string out;
  // Exact, so the text is built without growing: a vendor of 3 bytes and one entry of 7 take 8 + 3
  // + 4 + 7 = 22. Lengths are written in 4 bytes and must fit them. Nothing is added after the
  // last entry; Vorbis's framing bit is the caller's to append.
  std::size_t size = 8 + vendor.size();
  for (const std::string& e : entries) size += 4 + e.size();
  out.reserve(size);
  PutLe(out, vendor.size(), 4);
  out += vendor;
  PutLe(out, entries.size(), 4);
  for (const std::string& e : entries) {
    PutLe(out, e.size(), 4);
    out += e;
  }
  return out;
}

}  // namespace audio::vorbis
