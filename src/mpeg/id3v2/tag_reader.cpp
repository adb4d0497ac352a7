/*
 * Turns the tag at the start of an audio file into a few UTF-8 fields. ParseHeader accepts or
 * rejects the ten-byte header; ReadFrames takes its result, settles where the frames begin and
 * whether they are read from the file or from a restored copy, and hands that to WalkFrames. The
 * walk steps from frame to frame by size, undoes what the frame's flags say was done to the body,
 * and passes it to a Collector, which decodes the strings and decides whether they may fill the
 * field. The remaining functions offer the same text and genre decoding to other callers.
 */
#include "mpeg/id3v2/tag_reader.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <vector>

#include "codepage/detect.h"
#include "codepage/exact.h"
#include "mpeg/id3v2/bytes.h"
#include "mpeg/genres.h"
#include "mpeg/id3v2/extended_genres.h"

namespace mpeg::id3v2 {

namespace {

// A frame body larger than this is not a text we list (pictures, lyrics of
// an opera): skipped unread, and so is a compressed frame that claims more.
constexpr std::uint32_t kMaxTextFrame = 1 << 20;
// The output buffer is allocated from the size a frame claims, so this bounds the memory a small
// frame can ask for.
constexpr std::uint32_t kMaxInflated = 4 << 20;

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Decompresses in one call into a buffer sized up front. A claimed size of 0 means none was given:
// the guess is four times the input plus 64, so 100 bytes get room for 464.
std::optional<std::string> Inflate(std::string_view in, std::uint32_t claimed) {
  if (claimed > kMaxInflated) return std::nullopt;
  std::string out(claimed == 0 ? in.size() * 4 + 64 : claimed, '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = inflate(&z, Z_FINISH);
  std::size_t produced = out.size() - z.avail_out;
  inflateEnd(&z);
  // Z_BUF_ERROR means the output filled up or the input ran out before the stream ended. What was
  // produced by then is kept, so too small a claim shortens a text but does not lose it.
  if (rc != Z_STREAM_END && rc != Z_BUF_ERROR) return std::nullopt;
  out.resize(produced);
  return out;
}

char32_t kReplacement = 0xFFFD;

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view s, bool big_endian) {
  std::string out;
  out.reserve(s.size() + s.size() / 2);
  auto unit = [&](std::size_t i) {
    auto a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(s[i + 1]);
    return static_cast<char32_t>(big_endian ? (a << 8) | b : (b << 8) | a);
  };
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 < s.size()) {
        char32_t low = unit(i + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
          // The extra step of i passes the second half, which would otherwise come round again as
          // unpaired.
          codepage::AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
          i += 2;
          continue;
        }
      }
      c = kReplacement;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) out.push_back(static_cast<char>(c));  // most tag text: one byte, no more work
    else codepage::AppendUtf8(out, c);
  }
  return out;
}

// The strings of a text frame's body after its encoding byte, split at the
// encoding's terminator, each in UTF-8; an empty last string is dropped.
std::vector<std::string> DecodeStrings(int encoding, std::string_view s, EightBit how) {
  std::vector<std::string> out;
  bool wide = encoding == 1 || encoding == 2;
  std::size_t step = wide ? 2 : 1;
  std::size_t start = 0;
  // Encoding 1 without a byte-order mark is read as little-endian. A mark also holds for the
  // strings after it until another mark, so a list marked just at its start decodes whole.
  bool big_endian = encoding == 2;
  auto flush = [&](std::size_t end) {
    std::string_view piece = s.substr(start, end - start);
    if (encoding == 1 && piece.size() >= 2) {
      auto a = static_cast<unsigned char>(piece[0]), b = static_cast<unsigned char>(piece[1]);
      if (a == 0xFF && b == 0xFE) { big_endian = false; piece.remove_prefix(2); }
      else if (a == 0xFE && b == 0xFF) { big_endian = true; piece.remove_prefix(2); }
    }
    if (wide) out.push_back(Utf16ToUtf8(piece, big_endian));
    else if (encoding == 3) out.push_back(codepage::ConvertExact(piece, codepage::kEncUtf8, codepage::kEncUtf8));
    else out.push_back(EightBitToUtf8(piece, how));
  };
  // Stepping by whole units keeps a wide terminator aligned: in 41 00 00 01 the two zeros belong
  // to different characters and end nothing.
  for (std::size_t i = 0; i + step <= s.size(); i += step) {
    bool end = s[i] == '\0' && (!wide || s[i + 1] == '\0');
    if (end) {
      flush(i);
      start = i + step;
    }
  }
  // Text after the last terminator, or the whole of it when there is none. Wide text loses an odd
  // byte at the end: 5 bytes left give a piece of 4.
  if (start < s.size()) flush(s.size() - (wide ? (s.size() - start) % 2 : 0));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string Join(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) {
    if (!out.empty()) out += "; ";
    out += v;
  }
  return out;
}

// Which field a frame fills; 0 when none.
enum FieldId { kNone, kTitle, kArtist, kAlbum, kYear, kTrack, kGenre, kComment };

FieldId FieldOf(std::string_view id) {
  static constexpr std::pair<std::string_view, FieldId> kIds[] = {
      {"TIT2", kTitle}, {"TT2", kTitle},  {"TPE1", kArtist}, {"TP1", kArtist}, {"TALB", kAlbum},
      {"TAL", kAlbum},  {"TYER", kYear},  {"TDRC", kYear},   {"TYE", kYear},   {"TRCK", kTrack},
      {"TRK", kTrack},  {"TCON", kGenre}, {"TCO", kGenre},   {"COMM", kComment}, {"COM", kComment},
  };
  for (const auto& [name, field] : kIds)
    if (name == id) return field;
  return kNone;
}

// Writes into the caller's Fields, which must outlive it. One collector serves one tag, since
// comment_has_description describes the comment stored there now.
struct Collector {
  Fields& fields;
  EightBit how;
  int major;
  bool comment_has_description = false;  // the comment kept so far has one

  // Expects a body with its encoding byte first and flag data, compression and unsynchronisation
  // already removed. An empty body or an encoding above 3 leaves the field untouched, so a later
  // frame of the kind can still fill it.
  void Take(FieldId field, std::string_view body) {
    if (body.empty()) return;
    int encoding = static_cast<unsigned char>(body[0]);
    if (encoding > 3) return;
    body.remove_prefix(1);
    if (field == kComment) {
      if (body.size() < 3) return;
      body.remove_prefix(3);  // the language
      // The description ends at the first terminator: find it in the raw bytes.
      bool wide = encoding == 1 || encoding == 2;
      std::size_t end = 0;
      while (end + (wide ? 2 : 1) <= body.size() && !(body[end] == '\0' && (!wide || body[end + 1] == '\0')))
        end += wide ? 2 : 1;
      // An empty UTF-16 description may still hold its two-byte mark, so under encoding 1 it takes
      // more than 2 bytes to count as one.
      bool has_description = end > (encoding == 1 ? 2u : 0u);
      std::string_view text = end + (wide ? 2 : 1) <= body.size() ? body.substr(end + (wide ? 2 : 1)) : std::string_view();
      std::vector<std::string> values = DecodeStrings(encoding, text, how);
      std::string value = values.empty() ? std::string() : values.front();
      // The comment without a description wins; else the first one.
      if (!fields.comment || (comment_has_description && !has_description)) {
        fields.comment = CutUtf8(value);
        comment_has_description = has_description;
      }
      return;
    }
    std::vector<std::string> values = DecodeStrings(encoding, body, how);
    // A 2.4 text frame may hold several values; in 2.2 and 2.3 what follows the first terminator
    // is not part of the text.
    std::string value = major == 4 ? Join(values) : (values.empty() ? std::string() : values.front());
    std::optional<std::string>* slot = nullptr;
    switch (field) {
      case kTitle: slot = &fields.title; break;
      case kArtist: slot = &fields.artist; break;
      case kAlbum: slot = &fields.album; break;
      case kYear: slot = &fields.year; break;
      case kTrack: slot = &fields.track; break;
      case kGenre: slot = &fields.genre; break;
      default: return;
    }
    if (*slot) return;  // the first frame of a kind counts
    // Genres are resolved value by value before joining, whatever the version, because a joined
    // "17; 18" could no longer be recognised as numbers.
    if (field == kGenre) value = Join(values.empty() ? values : [&] {
      std::vector<std::string> names;
      for (const std::string& v : values) names.push_back(ResolveGenre(v));
      return names;
    }());
    // A timestamp is cut to its year: "1999-12" gives "1999". Without four leading digits the slot
    // stays unset, so a later year frame can still supply it.
    if (field == kYear) {
      std::size_t digits = 0;
      while (digits < value.size() && digits < 4 && value[digits] >= '0' && value[digits] <= '9') ++digits;
      if (digits < 4) return;
      value.resize(4);
    }
    *slot = CutUtf8(value);
  }
};

// Walks the frames of `body` (the tag after its header and extended header),
// reading bodies through `read`.
template <class ReadAt>
void WalkFrames(std::int64_t begin, std::int64_t end, int major, bool all_unsynced, ReadAt&& read, Collector& out) {
  const int header_size = major == 2 ? 6 : 10;
  for (std::int64_t at = begin; at + header_size <= end;) {
    std::string_view h = read(at, static_cast<std::size_t>(header_size));
    if (h.size() < static_cast<std::size_t>(header_size) || h[0] == '\0') return;  // padding
    const unsigned char* p = Bytes(h);
    std::string id(h.substr(0, major == 2 ? 3 : 4));
    for (char c : id)
      if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return;  // not a frame: the tag ends
    std::uint32_t size = major == 2 ? BigEndian(p + 3, 3) : major == 3 ? BigEndian(p + 4, 4) : Syncsafe(p + 4);
    // A 2.2 header has no flag bytes, and p[9] would lie outside the six bytes read.
    std::uint8_t format = major == 2 ? 0 : p[9];
    std::int64_t body_at = at + header_size;
    if (size == 0 || body_at + size > end) {
      if (body_at + size > end) return;  // a frame beyond the tag: nothing after it is trusted
      at = body_at;
      continue;
    }
    // Moved on before the tests below, so each continue goes to the next frame; an unwanted frame
    // costs its header read and no more.
    at = body_at + size;
    FieldId field = FieldOf(id);
    if (field == kNone || size > kMaxTextFrame) continue;
    std::string body(read(body_at, size));
    if (body.size() < size) return;
    bool compressed = false, encrypted = false, unsynced = all_unsynced;
    std::uint32_t inflated = 0;
    std::size_t skip = 0;
    // 2.3 puts its extra fields before the data in this order: four bytes of decompressed size, an
    // encryption byte, a group byte.
    if (major == 3) {
      compressed = format & 0x80;
      encrypted = format & 0x40;
      if (compressed) { if (body.size() < 4) continue; inflated = BigEndian(Bytes(body), 4); skip += 4; }
      if (encrypted) skip += 1;
      if (format & 0x20) skip += 1;
    } else if (major == 4) {
      // 2.4 uses other bits and another order: group byte, encryption byte, syncsafe data length.
      // With format 0x41 the length is read at offset 1 and 5 bytes are skipped.
      if (format & 0x40) skip += 1;
      compressed = format & 0x08;
      encrypted = format & 0x04;
      if (encrypted) skip += 1;
      unsynced = unsynced || (format & 0x02);
      if (format & 0x01) {
        if (body.size() < skip + 4) continue;
        inflated = Syncsafe(Bytes(body) + skip);
        skip += 4;
      }
    }
    if (encrypted || skip > body.size()) continue;
    body.erase(0, skip);
    // Unsynchronisation is the last step when a frame is written, so it is undone first; zlib
    // would otherwise be fed the inserted zero bytes.
    if (unsynced && major == 4) body = Resync(body);
    if (compressed) {
      std::optional<std::string> plain = Inflate(body, inflated);
      if (!plain) continue;
      body = std::move(*plain);
    }
    out.Take(field, body);
  }
}

}  // namespace

std::vector<std::string> TextValues(std::string_view body, EightBit how) {
  if (body.empty() || static_cast<unsigned char>(body[0]) > 3) return {};
  return DecodeStrings(static_cast<unsigned char>(body[0]), body.substr(1), how);
}

std::optional<Header> ParseHeader(std::string_view bytes) {
  if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3") return std::nullopt;
  const unsigned char* p = Bytes(bytes);
  if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF) return std::nullopt;
  // A syncsafe byte has its high bit clear, so a set one means this is no tag header. Size bytes
  // 00 00 02 01 give 2 * 128 + 1 = 257.
  for (int i = 6; i < 10; ++i)
    if (p[i] & 0x80) return std::nullopt;
  Header h;
  h.major = p[3];
  h.revision = p[4];
  h.flags = p[5];
  h.size = Syncsafe(p + 6);
  return h;
}

std::string EightBitToUtf8(std::string_view bytes, EightBit how) {
  int from = 0;  // 0: Latin-1
  switch (how) {
    case EightBit::kWin1251: from = codepage::kEncWin1251; break;
    case EightBit::kCp866: from = codepage::kEncCp866; break;
    case EightBit::kKoi8: from = codepage::kEncKoi8; break;
    case EightBit::kLatin1: break;
    case EightBit::kAuto: {
      // Detection sees just the string passed in, so two fields of one tag may come out in
      // different encodings. A result outside 1 to 3 leaves Latin-1.
      int detected = codepage::DetectEncoding(bytes);
      if (detected >= 1 && detected <= 3) from = detected;
      break;
    }
  }
  if (from != 0) return codepage::ConvertExact(bytes, from, codepage::kEncUtf8);
  std::string out;
  for (unsigned char b : bytes) codepage::AppendUtf8(out, b);
  return out;
}

// s[cut] is the first byte to be dropped; while it continues a character the cut moves back. With
// a two-byte character at 4095 and 4096 and a max of 4096, 4095 bytes remain.
std::string CutUtf8(std::string s, std::size_t max) {
  if (s.size() <= max) return s;
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  s.resize(cut);
  return s;
}

std::string_view GenreName(int number) {
  if (number < 0) return {};
  auto n = static_cast<std::size_t>(number);
  if (n < kGenreCount) return GenreToString(static_cast<std::uint8_t>(n));
  if (n < kGenreCount + kExtendedGenres.size()) return kExtendedGenres[n - kGenreCount];
  return {};
}

// Tries the whole value as a code or number, then peels references off the front. "(17)(18)" gives
// both names joined, "(17)Rock" gives "Rock", and a reference without a name, such as "(999)",
// stays as written.
std::string ResolveGenre(std::string_view value) {
  auto number_name = [](std::string_view digits) -> std::string {
    // Three digits at most keep n below 1000, so the sum cannot overflow.
    if (digits.empty() || digits.size() > 3) return {};
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + (c - '0');
    }
    return std::string(GenreName(n));
  };
  if (value == "RX") return "Remix";
  if (value == "CR") return "Cover";
  if (std::string name = number_name(value); !name.empty()) return name;
  // "(17)", "(17)(18)", "(17)Rock": references, and the text after them wins.
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < value.size() && value[at] == '(' && !(at + 1 < value.size() && value[at + 1] == '(')) {
    std::size_t close = value.find(')', at);
    if (close == std::string_view::npos) break;
    std::string_view ref = value.substr(at + 1, close - at - 1);
    std::string name = ref == "RX" ? "Remix" : ref == "CR" ? "Cover" : number_name(ref);
    if (name.empty()) break;
    names.push_back(name);
    at = close + 1;
  }
  std::string_view rest = value.substr(at);
  if (rest.size() >= 2 && rest.substr(0, 2) == "((") rest.remove_prefix(1);  // "((" escapes a text's "("
  if (!rest.empty()) return std::string(rest);
  return Join(names);
}

Fields ReadFrames(RandomAccessFile& file, const Header& header, EightBit how) {
  Fields fields;
  Collector collector{fields, how, header.major};
  std::int64_t end = std::min<std::int64_t>(10 + static_cast<std::int64_t>(header.size), file.size());
  std::int64_t begin = 10;
  if (header.major == 2 && (header.flags & 0x40)) return fields;  // a compression with no defined scheme
  bool tag_unsynced = header.flags & 0x80;
  if (tag_unsynced && header.major < 4) {
    // The whole tag is unsynchronised: frame sizes count the restored bytes.
    std::string body = Resync(file.Read(begin, static_cast<std::size_t>(end - begin)));
    std::int64_t skip = 0;
    if (header.major == 3 && (header.flags & 0x40) && body.size() >= 4) skip = 4 + BigEndian(Bytes(body), 4);
    auto read = [&body](std::int64_t at, std::size_t n) {
      if (at >= static_cast<std::int64_t>(body.size())) return std::string_view();
      return std::string_view(body).substr(static_cast<std::size_t>(at), n);
    };
    // Offsets now count from the start of the restored body, not of the file. Unsynchronisation is
    // already undone, hence the false.
    WalkFrames(skip, static_cast<std::int64_t>(body.size()), header.major, false, read, collector);
    return fields;
  }
  if (header.flags & 0x40) {  // extended header
    std::string_view ext = file.Read(begin, 4);
    if (ext.size() < 4) return fields;
    // The 2.3 size leaves out its own four bytes and the 2.4 size includes them: a stored 6 moves
    // begin to 20 in 2.3 and to 16 in 2.4.
    begin += header.major == 3 ? 4 + static_cast<std::int64_t>(BigEndian(Bytes(ext), 4)) : Syncsafe(Bytes(ext));
  }
  auto read = [&file](std::int64_t at, std::size_t n) { return file.Read(at, n); };
  WalkFrames(begin, end, header.major, tag_unsynced, read, collector);
  return fields;
}

}  // namespace mpeg::id3v2
