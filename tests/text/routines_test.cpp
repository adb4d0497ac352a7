#include "text/routines.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace text {
namespace {

TEST(WordAt, SpaceSeparatedWords) {
  const struct {
    int n;
    std::string_view in, want;
  } rows[] = {{2, "@pad  X   7", "X"}, {3, "@pad  X   7", "7"}, {4, "@pad  X   7", ""}, {1, "   ", ""},
              {0, "a b", ""},          {1, "  a   b ", "a"},   {2, "  a   b ", "b"},   {1, "\ta b", "\ta"}};
  for (const auto& r : rows) EXPECT_EQ(WordAt(r.n, r.in), r.want) << r.n << " [" << r.in << "]";
}

TEST(TextAfterSpaces, EverySpaceCounts) {
  const struct {
    std::string_view in;
    int n;
    std::string_view want;
  } rows[] = {{"@assign X hello  world", 2, "hello  world"}, {"@assign X", 2, ""}, {"@assign X ", 2, ""},
              {"@assign X  y", 2, " y"}, {"a b c", 1, "b c"}, {"a  b c", 2, "b c"}, {"a  b c", 1, " b c"},
              {"a b", 0, "a b"}};
  for (const auto& r : rows) EXPECT_EQ(TextAfterSpaces(r.in, r.n), r.want) << "[" << r.in << "] " << r.n;
}

TEST(Fill, PadLeftPadCentre) {
  EXPECT_EQ(PadTextWith("ab", '*', 5).view(), "ab***");
  EXPECT_EQ(LeftPadTextWith("7", '0', 2).view(), "07");
  EXPECT_EQ(LeftPadTextWith("123", '0', 2).view(), "123");
  EXPECT_EQ(CenterTextWith("ab", '-', 5).view(), "-ab--");
  EXPECT_EQ(CenterTextWith("ab", '-', 6).view(), "--ab--");
  EXPECT_EQ(PadText("abc", 3).view(), "abc");
  EXPECT_EQ(CenterText("", 3).view(), "   ");
  for (auto fill : {PadTextWith, LeftPadTextWith, CenterTextWith}) {
    EXPECT_EQ(fill("xyz", '.', 0).view(), "xyz");
    EXPECT_EQ(fill("xyz", '.', 3).view(), "xyz");
    EXPECT_EQ(fill("", '.', 255).size(), 255u);
  }
}

TEST(GroupThousands, CommasFromTheRight) {
  const struct {
    std::string_view in, want;
  } rows[] = {{"1234567", "1,234,567"}, {"123", "123"},   {"-123", "-123"},         {"-1234", "-1,234"},
              {"", ""},                 {"100", "100"},   {"1000", "1,000"},        {"-100000", "-100,000"},
              {"12345678901", "12,345,678,901"}};
  for (const auto& r : rows) EXPECT_EQ(GroupThousands(r.in).view(), r.want) << r.in;
  EXPECT_EQ(FormatNumber(0).view(), "0");
  EXPECT_EQ(FormatNumber(1000).view(), "1,000");
  EXPECT_EQ(FormatNumber(-2147483647 - 1).view(), "-2,147,483,648");
}

TEST(ReplaceAllNoCase, Cases) {
  const struct {
    std::string_view in, find, repl, want;
    bool replaced;
  } rows[] = {
      {"a@X b@x", "@x", "1", "a1 b1", true},
      {"a@X b@x", "@x", "@x@x", "a@x@x b@x@x", true},
      {"a@X b@x", "", "1", "a@X b@x", false},
      {"a@X b@x", "@y", "1", "a@X b@x", false},
      {"aaaa", "aa", "b", "bb", true},
      {"xabcx", "ABC", "", "xx", true},
      {"\xA0\xA0", "\x80", "-", "--", true},  // code page 866 letters match across case
  };
  for (const auto& r : rows) {
    Text t = Text::CutFrom(r.in);
    EXPECT_EQ(ReplaceAllNoCase(t, r.find, r.repl), r.replaced) << r.in;
    EXPECT_EQ(t.view(), r.want) << r.in;
  }
}

TEST(ReplaceAllNoCase, InsertionCutAtTheBoundEndsTheSearch) {
  const std::string line = std::string(248, '.') + "@x";
  Text t = Text::CutFrom(line);
  ASSERT_EQ(t.size(), 250u);
  EXPECT_TRUE(ReplaceAllNoCase(t, "@x", "@xABCDEFGH"));
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.view().substr(248), "@xABCDE");
}

TEST(PathExists, FilesAndDirectories) {
  EXPECT_TRUE(PathExists("/"));
  EXPECT_TRUE(PathExists("/proc/self/status"));
  EXPECT_FALSE(PathExists("/no/such/path/here"));
  EXPECT_FALSE(PathExists(""));
  EXPECT_FALSE(PathExists(std::string("/\0x", 3)));
}

TEST(Clock, MatchesTheLocalTime) {
  std::time_t before = std::time(nullptr);
  Date d = CurrentDate();
  Time t = CurrentTime();
  std::time_t after = std::time(nullptr);
  std::tm lo{}, hi{};
  localtime_r(&before, &lo);
  localtime_r(&after, &hi);
  EXPECT_TRUE(d.year == lo.tm_year + 1900 || d.year == hi.tm_year + 1900);
  EXPECT_TRUE(d.month == lo.tm_mon + 1 || d.month == hi.tm_mon + 1);
  EXPECT_TRUE(d.day == lo.tm_mday || d.day == hi.tm_mday);
  EXPECT_TRUE(t.hour == lo.tm_hour || t.hour == hi.tm_hour);
  EXPECT_GE(t.second, 0);
  EXPECT_LE(t.second, 60);
}

}  // namespace
}  // namespace text
