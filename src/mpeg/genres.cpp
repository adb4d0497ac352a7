/*
 * Translates between ID3v1 genre numbers and names through one table in which a name's position is
 * its number. Number to name is a bounds-checked index; name to number is a scan from the front
 * that folds case on both sides. Neither direction fails: each has a fallback result for input
 * outside the table.
 */
#include "mpeg/genres.h"

#include "text/case.h"

namespace mpeg {

// Reordering or inserting names would change the meaning of numbers already stored in files, and
// respelling one changes which text StringToGenre accepts.
constexpr std::array<std::string_view, kGenreCount> kGenres = {
    // 0
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap",
    // 16
    "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks",
    "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    // 32
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop",
    "Instrumental Rock",
    // 48
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance",
    "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk",
    "Jungle",
    // 64
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer",
    "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock",
    // 80
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock",
    // 96
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire",
    "Slow Jam",
    // 112
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall",
};

// 125 gives "Dance Hall"; 126 is already past the table.
std::string_view GenreToString(std::uint8_t n) {
  return n < kGenreCount ? kGenres[n] : std::string_view("Unknown");
}

// "rock" gives 17, passing over "Classic Rock" at 1 because only whole names match.
std::uint8_t StringToGenre(std::string_view name) {
  text::Text wanted = text::LowerText(name);
  for (std::size_t n = 0; n < kGenreCount; ++n) {
    if (text::LowerText(kGenres[n]) == wanted.view()) return static_cast<std::uint8_t>(n);
  }
  // "Unknown" is not in the table, so a number such as 200 turned into text and back becomes 255.
  return kNoGenre;
}

}  // namespace mpeg
