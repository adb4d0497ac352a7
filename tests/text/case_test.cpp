/*
 * Checks the case mapping of single bytes and whole texts, and the stripping of spaces, against
 * expectations spelled out here rather than taken from the code under test.
 */
#include "text/case.h"

#include <gtest/gtest.h>

namespace text {
namespace {

bool IsLowerLetter(int b) { return (b >= 'a' && b <= 'z') || (b >= 0xA0 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF) || b == 0xF1; }

TEST(Case, EveryByteOfTheTable) {
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    unsigned char c = static_cast<unsigned char>(b);
    if (IsLowerLetter(b)) {
      // 0x61 - 0x20 = 0x41, 0xE5 - 0x50 = 0x95, 0xF1 - 1 = 0xF0.
      int distance = b == 0xF1 ? 1 : (b >= 0xE0 ? 0x50 : 0x20);
      EXPECT_EQ(UpperChar(c), b - distance);
      EXPECT_EQ(LowerChar(UpperChar(c)), b);
    } else if (!IsLowerLetter(LowerChar(c))) {
      // Bytes without a case map to themselves. Upper-case letters do not get here; the round trip
      // above covers them.
      EXPECT_EQ(UpperChar(c), b);
      EXPECT_EQ(LowerChar(c), b);
    }
  }
}

TEST(Case, TextsMapBothWays) {
  Text up = UpperText("abcXYZ\xA0\xEF\xF1");
  EXPECT_EQ(up.view(), "ABCXYZ\x80\x9F\xF0");
  EXPECT_EQ(LowerText(up.view()).view(), "abcxyz\xA0\xEF\xF1");
  for (int b = 0xB0; b <= 0xDF; ++b) {
    std::string s(1, static_cast<char>(b));
    EXPECT_EQ(UpperText(s).view(), s);
    EXPECT_EQ(LowerText(s).view(), s);
  }
}

TEST(StripSpaces, OnlyTheSpaceByte) {
  const struct {
    // The tab stays, and so does 0xA0: a no-break space in Latin-1, but a lower-case letter in
    // this table.
    std::string_view in, want;
  } rows[] = {{"  a b  ", "a b"}, {"\ta ", "\ta"}, {"   ", ""}, {"", ""}, {"a\xA0", "a\xA0"}};
  for (const auto& r : rows) {
    Text t = Text::CutFrom(r.in);
    StripSpaces(t);
    EXPECT_EQ(t.view(), r.want) << "[" << r.in << "]";
  }
}

}  // namespace
}  // namespace text
