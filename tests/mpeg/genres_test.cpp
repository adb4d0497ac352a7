/*
 * Checks the genre table in both directions: number to name, with "Unknown" past the end, and name
 * to number, with 255 for no match.
 */
#include "mpeg/genres.h"

#include <gtest/gtest.h>

namespace mpeg {
namespace {

TEST(Genres, NumbersToNames) {
  EXPECT_EQ(GenreToString(0), "Blues");
  EXPECT_EQ(GenreToString(17), "Rock");
  EXPECT_EQ(GenreToString(125), "Dance Hall");
  EXPECT_EQ(GenreToString(126), "Unknown");
  EXPECT_EQ(GenreToString(255), "Unknown");
}

TEST(Genres, NamesToNumbers) {
  // Case is ignored, but blanks and punctuation must match exactly.
  const struct {
    std::string_view name;
    int want;
  } rows[] = {{"ROCK", 17}, {"rock", 17}, {" Rock", 255}, {"Rock ", 255}, {"", 255},
              {"dance hall", 125}, {"jazz+funk", 29}, {"Jazz Funk", 255}, {"Unknown", 255}};
  for (const auto& r : rows) EXPECT_EQ(StringToGenre(r.name), r.want) << r.name;
}

TEST(Genres, EveryNameFindsItsOwnNumber) {
  for (std::size_t n = 0; n < kGenreCount; ++n) {
    EXPECT_LE(kGenres[n].size(), 20u);
    // Two names equal but for case would fail here, as a name yields one number.
    EXPECT_EQ(StringToGenre(kGenres[n]), n) << kGenres[n];
  }
}

}  // namespace
}  // namespace mpeg
