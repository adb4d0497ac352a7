// 8-bit text as tags hold it (ID3v1 fields, ID3v2 frames labelled
// ISO-8859-1): very often Windows-1251, CP866 or KOI8-R in real files, so
// its bytes are kept as they are until the whole file's 8-bit text is known,
// and read then in one way for all of it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace audio {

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

}  // namespace audio
