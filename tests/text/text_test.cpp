/*
 * Checks that Text holds at most 255 bytes, drops what exceeds them, and keeps a terminator after
 * its contents.
 */
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(Text, CutsAt255Bytes) {
  for (std::size_t n : {0u, 1u, 254u, 255u, 256u, 300u}) {
    SCOPED_TRACE(n);
    std::string s(n, 'x');
    Text t = Text::CutFrom(s);
    EXPECT_EQ(t.size(), std::min<std::size_t>(n, 255));
    EXPECT_EQ(t.c_str()[t.size()], '\0');
  }
}

// 250 bytes leave room for five of the ten digits, and later appends add nothing, so the last byte
// stays '4'.
TEST(Text, AppendStopsAtTheBound) {
  Text t = Text::CutFrom(std::string(250, 'a'));
  t.Append("0123456789");
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.view().substr(250), "01234");
  t.PushBack('z');
  EXPECT_EQ(t.size(), 255u);
  t.Append(10, '-');
  EXPECT_EQ(t.view().back(), '4');
}

TEST(Text, KeepsZeroBytesInside) {
  Text t = Text::CutFrom(std::string_view("a\0b", 3));
  EXPECT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1], 0);
}

// The source lies inside the destination, so growing it must not change what is being copied.
TEST(Text, AppendOfItsOwnViewIsSafe) {
  Text t = Text::CutFrom("abc");
  t.Append(t.view());
  EXPECT_EQ(t.view(), "abcabc");
}

}  // namespace
}  // namespace text
