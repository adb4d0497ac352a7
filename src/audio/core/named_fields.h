// The eight fields a REXX program reads with mpgReadInfo and writes with
// mpgWriteInfo, as it sees them: each from the ID3v2 tag when that has it,
// else from the ID3v1 block. The writer compares a program's values with
// these, so that a value read and written back is no change at all.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/id3v2/fields.h"
#include "audio/id3v2/text_encoding.h"

namespace audio {

enum class Named {
  kTitle, kArtist, kAlbum, kYear, kTrack, kTracks, kGenre, kComment,
  kAlbumArtist, kDisc, kDiscs, kComposer, kDate, kBpm, kLyrics, kCompilation,
};
inline constexpr std::size_t kNamedCount = 16;
inline constexpr std::array<std::string_view, kNamedCount> kNamedNames = {
    "TITLE", "ARTIST", "ALBUM",    "YEAR", "TRACK", "TRACKS", "GENRE",  "COMMENT",
    "ALBUMARTIST", "DISC", "DISCS", "COMPOSER", "DATE", "BPM", "LYRICS", "COMPILATION"};

// The tag field each named one is read from (TRACK and TRACKS both from
// the track, DISC and DISCS from the disc).
id3v2::Field FieldOf(Named n);
// Whether a program may give the named field as a list (stem.ARTIST.0 ...).
inline bool IsList(Named n) { return id3v2::IsListField(FieldOf(n)) && n != Named::kTracks && n != Named::kDiscs; }

struct NamedFields {
  std::array<std::string, kNamedCount> value;
  // The separate values of the fields that may have several (empty for the
  // others, and for a value that came from the ID3v1 block: one value).
  std::array<std::vector<std::string>, kNamedCount> values;
  std::string& operator[](Named n) { return value[static_cast<std::size_t>(n)]; }
  const std::string& operator[](Named n) const { return value[static_cast<std::size_t>(n)]; }
  // The field's values one by one: the list, or the one value.
  std::vector<std::string> ListOf(Named n) const;
};

// The fields of an ID3v1 block (128 bytes starting "TAG"): text up to its
// first zero byte with spaces and tabs trimmed, absent when blank; the
// ID3v1.1 track byte; the genre byte by name.
id3v2::TagFields ReadV1(std::string_view block, id3v2::EightBit how);
bool IsV11(std::string_view block);

// How a file's 8-bit text is read: as the caller asked, or for kAuto one
// decision over the ID3v2 tag's 8-bit texts and the ID3v1 block's fields
// (`v1_block` empty when there is none); how sure, in percent, in `sure`.
id3v2::EightBit DecideReading(id3v2::EightBit how, const std::vector<std::string>& tag_texts, std::string_view v1_block,
                              int* sure = nullptr);

// What mpgReadInfo shows: each field from `v2` when it has a value there,
// else from `v1`; "05/12" as TRACK 5 and TRACKS 12.
NamedFields Show(const id3v2::TagFields& v2, const id3v2::TagFields& v1);
// The same, taking the values out of fields no longer needed.
NamedFields Show(id3v2::TagFields&& v2, id3v2::TagFields&& v1);

// TRCK's (or TPOS's) text from its two parts: "5/12", "5", "/12" or empty.
std::string TrackText(std::string_view track, std::string_view tracks);

// An ID3v1 block holding `fields`, in Latin-1 (codepage 0) or codepage 1-3.
std::string V1Block(const NamedFields& fields, int codepage);

}  // namespace audio
