// The fields a REXX program reads with mpgReadInfo and writes with
// mpgWriteInfo, the same for every format: one table of their names, which
// of them may hold several values, and how long a value is shown. Each
// format's reader fills them from its own tags; the writer compares a
// program's values with what was read, so that a value read and written
// back is no change at all.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/utf8.h"

namespace audio {

enum class Named {
  kTitle, kArtist, kAlbum, kYear, kTrack, kTracks, kGenre, kComment,
  kAlbumArtist, kDisc, kDiscs, kComposer, kDate, kBpm, kLyrics, kCompilation,
};
inline constexpr std::size_t kNamedCount = 16;
inline constexpr std::array<std::string_view, kNamedCount> kNamedNames = {
    "TITLE", "ARTIST", "ALBUM",    "YEAR", "TRACK", "TRACKS", "GENRE",  "COMMENT",
    "ALBUMARTIST", "DISC", "DISCS", "COMPOSER", "DATE", "BPM", "LYRICS", "COMPILATION"};

// Whether a program may give the field as a list (stem.ARTIST.0 ...).
bool IsList(Named n);
// The most bytes of UTF-8 a value of the field shows: kMaxValue, lyrics more.
std::size_t MaxValueOf(Named n);
// The field a name (upper case, as kNamedNames spells it) is, if any.
std::optional<Named> NamedOf(std::string_view name);

struct NamedFields {
  std::array<std::string, kNamedCount> value;
  // The separate values of the fields that may have several (empty for the
  // others, and for a field of one value).
  std::array<std::vector<std::string>, kNamedCount> values;
  std::string& operator[](Named n) { return value[static_cast<std::size_t>(n)]; }
  const std::string& operator[](Named n) const { return value[static_cast<std::size_t>(n)]; }
  // The field's values one by one: the list, or the one value.
  std::vector<std::string> ListOf(Named n) const;
};

// "05" as "5", as players show numbers; anything else trimmed of spaces.
void TrimNumber(std::string& s);

// A track's (or disc's) text from its two parts: "5/12", "5", "/12" or empty.
std::string TrackText(std::string_view track, std::string_view tracks);

// Collects the values of the named fields as a format's tags give them, one
// by one, then gives them as mpgReadInfo shows them: several values joined
// with "; " (each field's list kept), bounded as values are, "5/12" as
// track 5 of 12, the year as the date's first four digits.
class FieldsBuilder {
 public:
  void Add(Named n, std::string_view value);
  NamedFields Finish();

 private:
  std::array<std::vector<std::string>, kNamedCount> values_;
};

}  // namespace audio
