/*
 * Checks how a 128-byte ID3v1 block becomes TagFields and how fields become a block again. Reading
 * trims and cuts the text and puts "?" for an empty field; writing pads with zeros and adds no
 * "?". A round trip through both is therefore not byte for byte the same, which the last test pins
 * down.
 */
#include "mpeg/id3v1_tag.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mpeg/fixtures.h"

namespace mpeg {
namespace {

TagBlock Block(const std::string& bytes) {
  TagBlock b{};
  // Copies a full block, so the string must hold at least 128 bytes.
  std::memcpy(b.data(), bytes.data(), b.size());
  return b;
}

TEST(ReadTagBlock, FieldRules) {
  // A field ends at its first zero byte or its full width, then loses blanks and tabs at both ends
  // but keeps those inside. Whatever is empty after that reads as "?".
  const struct {
    std::string title;
    std::string_view want;
  } rows[] = {
      {std::string(30, ' '), "?"},
      {"\tword  ", "word"},
      {"a b\tc", "a b\tc"},
      {"", "?"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string(30, 'x'), std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    EXPECT_EQ(ReadTagBlock(Block(mpeg_fixtures::TagBlock(r.title))).title.view(), r.want);
  }
}

TEST(ReadTagBlock, AllFieldsAndTheGenre) {
  std::string comment(30, 'c');  // full width: the genre byte must not join it
  TagFields f = ReadTagBlock(Block(mpeg_fixtures::TagBlock("T", "Ar", "Al", std::string("19\0\0", 4), comment, 17)));
  EXPECT_EQ(f.title.view(), "T");
  EXPECT_EQ(f.artist.view(), "Ar");
  EXPECT_EQ(f.album.view(), "Al");
  EXPECT_EQ(f.year.view(), "19");
  EXPECT_EQ(f.comment.view(), comment);
  EXPECT_EQ(f.genre, 17);
}

TEST(ReadTagBlock, TrackNumberOfVersionOnePointOneIsIgnored) {
  // The zero at byte 28 of the comment and the 7 at byte 29 are the ID3v1.1 track; the text has
  // already ended at "nice".
  std::string comment = std::string("nice") + std::string(24, '\0') + '\0' + '\x07';
  TagFields f = ReadTagBlock(Block(mpeg_fixtures::TagBlock("T", "", "", "", comment)));
  EXPECT_EQ(f.comment.view(), "nice");
}

TEST(WriteTagBlock, LayoutAndZeroFill) {
  TagFields f;
  f.title = text::Text::CutFrom(std::string(30, 'T'));
  f.artist = text::Text::CutFrom("Art");
  f.year = text::Text::CutFrom("2000");
  f.genre = 255;
  TagBlock b = WriteTagBlock(f);
  std::string bytes(reinterpret_cast<const char*>(b.data()), b.size());
  EXPECT_EQ(bytes.substr(0, 3), "TAG");
  // Offsets follow the fixed widths: 3 for the mark, three fields of 30, 4 for the year, 30 for
  // the comment and the genre in byte 127.
  EXPECT_EQ(bytes.substr(3, 30), std::string(30, 'T'));
  EXPECT_EQ(bytes.substr(33, 30), "Art" + std::string(27, '\0'));
  EXPECT_EQ(bytes.substr(63, 30), std::string(30, '\0'));  // empty album
  EXPECT_EQ(bytes.substr(93, 4), "2000");
  EXPECT_EQ(bytes.substr(97, 30), std::string(30, '\0'));
  EXPECT_EQ(b[127], 255);
}

TEST(TagBlock, ReadingAndWritingBackNormalisesBlanksAndClearsTails) {
  std::string title = std::string("ab\0zz", 5);
  TagBlock original = Block(mpeg_fixtures::TagBlock(title, "   ", "x"));
  TagBlock rewritten = WriteTagBlock(ReadTagBlock(original));
  std::string bytes(reinterpret_cast<const char*>(rewritten.data()), rewritten.size());
  EXPECT_EQ(bytes.substr(3, 5), std::string("ab\0\0\0", 5));
  EXPECT_EQ(bytes.substr(33, 2), std::string("?\0", 2));
  // The year was never given, so its zeros are read as empty and come back as "?".
  EXPECT_EQ(bytes.substr(93, 4), std::string("?\0\0\0", 4));
}

}  // namespace
}  // namespace mpeg
