// The fields a music collection is listed by, and the frames that hold each
// of them in every version of the tag: one table, which the reader, the
// writer and the ID3v1 block all go by, so that they always agree on which
// frame is "the" title or "the" comment.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/named_fields.h"
#include "audio/core/random_access.h"
#include "audio/id3v2/tag.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::id3v2 {

enum class Field {
  kTitle, kArtist, kAlbum, kYear, kTrack, kGenre, kComment,
  kAlbumArtist, kDisc, kComposer, kBpm, kCompilation, kLyrics, kDate,
};
inline constexpr std::size_t kFieldCount = 14;

// The tag field each named one is read from (TRACK and TRACKS both from
// the track, DISC and DISCS from the disc).
Field FieldOf(Named n);

// Whether a field may hold several values (several artists), each a text.
bool IsListField(Field field);
// The most bytes of UTF-8 a field's value keeps: kMaxValue, more for lyrics.
std::size_t MaxValueOf(Field field);

// The frames that hold `field` in a tag of version `major`, in the order
// the field is read from them; a new value goes into the first.
std::span<const std::string_view> FieldFrames(Field field, int major);

// At most this many frames of one kind give values to a field (several
// TPE1 frames are several artists); a file of thousands costs no more.
inline constexpr std::size_t kMaxFramesPerField = 64;

// A comment or lyrics: which frame the value is read from, and its
// language and description, which a new value keeps.
struct Described {
  int frame = -1;  // an index into the tag's frames, or -1
  // Every frame that could be read as it (all but a player's data), which a
  // removal removes.
  std::vector<std::size_t> frames;
  std::string language;
  TextValue description;
};

struct TagFields {
  // In UTF-8: several values joined with "; ", bounded by MaxValueOf. Absent
  // when no frame holds the field; YEAR is the first four digits of the
  // first date that has them, DATE the whole date (2.3's TYER, TDAT and
  // TIME as one); GENRE has references resolved to names.
  std::array<std::optional<std::string>, kFieldCount> value;
  // The values one by one, for the fields that may have several.
  std::array<std::vector<std::string>, kFieldCount> values;
  Described comment, lyrics;
  const std::optional<std::string>& operator[](Field f) const { return value[static_cast<std::size_t>(f)]; }
  std::optional<std::string>& operator[](Field f) { return value[static_cast<std::size_t>(f)]; }
  const std::vector<std::string>& ValuesOf(Field f) const { return values[static_cast<std::size_t>(f)]; }
};

TagFields ReadFields(RandomAccessFile& file, const Tag& tag, EightBit how);

// The 8-bit texts a file's reading is decided on: the body of each frame
// labelled ISO-8859-1 that holds text (text frames, comments, lyrics) with
// a byte above 0x7F, the first kMaxFramesPerField of them, the first 4 KiB
// of each.
std::vector<std::string> EightBitTexts(RandomAccessFile& file, const Tag& tag);

// The frames a new value of `field` replaces: every frame that holds the
// field (for a year or a date, every frame of the date), or for the comment
// and the lyrics the one they are read from. For a removal, every frame
// that could be read as the field once the others are gone.
std::vector<std::size_t> Holders(const Tag& tag, const TagFields& fields, Field field, bool removal = false);

// Whether a comment's description marks it as data of a player (iTunNORM,
// iTunSMPB and their kind), never the comment a user wrote.
bool IsPlayerData(std::string_view description);

// A TCON value as a genre name: "(17)", "17" and "(17)Rock" resolved, "RX"
// and "CR" as Remix and Cover.
std::string ResolveGenre(std::string_view value);

// The genre's name for 0 to 191 (the ID3v1 list and its common extension),
// or empty.
std::string_view GenreName(int number);

}  // namespace audio::id3v2
