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

#include "audio/core/eight_bit.h"
#include "audio/core/utf8.h"

namespace audio::id3v2 {

using audio::DecideFile;
using audio::EightBit;
using audio::EightBitToUtf8;
using audio::IsDecided;

// A string taken from a frame: UTF-8, or the 8-bit bytes as stored.
struct TextValue {
  std::string bytes;
  bool eight_bit = false;
  std::string Utf8(EightBit how) const { return eight_bit ? EightBitToUtf8(bytes, how) : bytes; }
};

using audio::CutUtf8;
using audio::kMaxValue;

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
// `utf8` in `encoding` (0; 1 with a byte-order mark; 2; 3), without terminator.
std::string EncodeString(std::string_view utf8, int encoding);
// The terminator of `encoding`: one zero byte, or two.
std::string_view Terminator(int encoding);

}  // namespace audio::id3v2
