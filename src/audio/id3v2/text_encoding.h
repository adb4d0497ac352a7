// The four text encodings of ID3v2 frames (ISO-8859-1, UTF-16 with a
// byte-order mark, UTF-16BE, UTF-8), both ways. Text labelled ISO-8859-1 is
// very often Windows-1251, CP866 or KOI8-R in real files, so its bytes are
// kept as they are until the whole file's 8-bit text is known.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace audio::id3v2 {

// How to read 8-bit text (ID3v1 fields, ID3v2 frames labelled ISO-8859-1).
// kAuto decides text by text; a reader of a whole file decides once for all
// its 8-bit text (DecideFile) and reads by the kFile answer it gets: text
// that is well-formed UTF-8 with multibyte sequences as UTF-8 (taggers
// write it there, and it names itself), the rest in the file's codepage.
enum class EightBit {
  kAuto, kLatin1, kWin1251, kCp866, kKoi8, kUtf8,
  kFileLatin1, kFileWin1251, kFileCp866, kFileKoi8,
};
std::string EightBitToUtf8(std::string_view bytes, EightBit how);

// The kFile reading for these texts (those with no byte above 0x7F tell
// nothing and may be left out), decided as one; how sure, in percent, in
// `sure` when given.
EightBit DecideFile(std::span<const std::string_view> texts, int* sure = nullptr);
// The reading a text gets when its file is decided: kAuto is resolved,
// anything else is what the caller asked for.
inline bool IsDecided(EightBit how) { return how != EightBit::kAuto; }

// A string taken from a frame: UTF-8, or the 8-bit bytes as stored.
struct TextValue {
  std::string bytes;
  bool eight_bit = false;
  std::string Utf8(EightBit how) const { return eight_bit ? EightBitToUtf8(bytes, how) : bytes; }
};

// Values are bounded to this many bytes of UTF-8, cut at a character boundary.
inline constexpr std::size_t kMaxValue = 4096;
std::string CutUtf8(std::string s, std::size_t max = kMaxValue);

// The strings of `s` in `encoding` (0-3), split at the encoding's
// terminator; an empty last string is dropped. UTF-16 follows its
// byte-order mark (little-endian without one); an unpaired surrogate
// becomes U+FFFD and ill-formed UTF-8 "?".
std::vector<TextValue> DecodeStrings(int encoding, std::string_view s);

// Where the first string of `s` ends: the offset of its terminator, and the
// offset after it (s.size() for both when there is none).
struct Terminated {
  std::size_t end, next;
};
Terminated FindTerminator(int encoding, std::string_view s);

// The encoding a new frame of version `major` gets for `utf8`: UTF-8 in
// 2.4; in 2.2 and 2.3 ISO-8859-1 for ASCII, else UTF-16.
int EncodingFor(std::string_view utf8, int major);
// `utf8` in `encoding` (0, 1 with a byte-order mark, 3), without terminator.
std::string EncodeString(std::string_view utf8, int encoding);
// The terminator of `encoding`: one zero byte, or two.
std::string_view Terminator(int encoding);

}  // namespace audio::id3v2
