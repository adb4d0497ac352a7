/*
 * Exercises word splitting, padding, digit grouping, case-blind replacement, path probing and the
 * clock. Several checks walk local tables of inputs and expected text. The replacement tests edit
 * a Text in place and check both its contents and the returned flag. The path and clock tests
 * depend on the running system, so /proc must be there.
 */
#include "text/routines.h"

#include <gtest/gtest.h>

#include "support/replace_no_case.h"

#include <ctime>
#include <string>

namespace text {
namespace {

// Words count from 1 and a run of spaces is one gap, so a number of 0 or past the last word gives
// empty text. A tab is part of the word.
TEST(WordAt, SpaceSeparatedWords) {
  const struct {
    int n;
    std::string_view in, want;
  } rows[] = {{2, "@pad  X   7", "X"}, {3, "@pad  X   7", "7"}, {4, "@pad  X   7", ""}, {1, "   ", ""},
              {0, "a b", ""},          {1, "  a   b ", "a"},   {2, "  a   b ", "b"},   {1, "\ta b", "\ta"}};
  for (const auto& r : rows) EXPECT_EQ(WordAt(r.n, r.in), r.want) << r.n << " [" << r.in << "]";
}

// Unlike in WordAt, a run is not collapsed: in "@assign X  y" the second space ends the skip and
// the third stays in the result, " y".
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
  // Three fill bytes split as one on the left and two on the right; the odd one goes right.
  EXPECT_EQ(CenterTextWith("ab", '-', 5).view(), "-ab--");
  EXPECT_EQ(CenterTextWith("ab", '-', 6).view(), "--ab--");
  EXPECT_EQ(CenterTextWith("", ' ', 3).view(), "   ");
  for (auto fill : {PadTextWith, LeftPadTextWith, CenterTextWith}) {
    EXPECT_EQ(fill("xyz", '.', 0).view(), "xyz");
    EXPECT_EQ(fill("xyz", '.', -5).view(), "xyz");
    EXPECT_EQ(fill("xyz", '.', 3).view(), "xyz");
    EXPECT_EQ(fill("", '.', 255).size(), 255u);
  }
}

// The sign does not count as a digit, or -123 would become -,123.
TEST(GroupThousands, CommasFromTheRight) {
  const struct {
    std::string_view in, want;
  } rows[] = {{"1234567", "1,234,567"}, {"123", "123"},   {"-123", "-123"},         {"-1234", "-1,234"},
              {"", ""},                 {"100", "100"},   {"1000", "1,000"},        {"-100000", "-100,000"},
              {"12345678901", "12,345,678,901"}};
  for (const auto& r : rows) EXPECT_EQ(GroupThousands(r.in).view(), r.want) << r.in;
  EXPECT_EQ(FormatNumber(0).view(), "0");
  EXPECT_EQ(FormatNumber(1000).view(), "1,000");
  // Written as a subtraction because 2147483648 does not fit a 32-bit int.
  EXPECT_EQ(FormatNumber(-2147483647 - 1).view(), "-2,147,483,648");
}

// Inserted text is not searched again; otherwise replacing @x with @x@x would keep finding new
// matches. An empty search text matches nothing and leaves the line alone.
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
    EXPECT_EQ(testing_support::ReplaceAllNoCase(t, r.find, r.repl), r.replaced) << r.in;
    EXPECT_EQ(t.view(), r.want) << r.in;
  }
}

// 248 + 2 bytes would become 248 + 10, three past the bound of 255, so only seven bytes of the
// insertion survive.
TEST(ReplaceAllNoCase, InsertionCutAtTheBoundEndsTheSearch) {
  const std::string line = std::string(248, '.') + "@x";
  Text t = Text::CutFrom(line);
  ASSERT_EQ(t.size(), 250u);
  EXPECT_TRUE(testing_support::ReplaceAllNoCase(t, "@x", "@xABCDEFGH"));
  EXPECT_EQ(t.size(), 255u);
  EXPECT_EQ(t.view().substr(248), "@xABCDE");
}

TEST(PathExists, FilesAndDirectories) {
  EXPECT_TRUE(PathExists("/"));
  EXPECT_TRUE(PathExists("/proc/self/status"));
  EXPECT_FALSE(PathExists("/no/such/path/here"));
  EXPECT_FALSE(PathExists(""));
  // The explicit length keeps the zero byte; cut there, the path would be "/", which exists.
  EXPECT_FALSE(PathExists(std::string("/\0x", 3)));
  // Names that cannot be there: a file on the way, a name past the limit.
  EXPECT_EQ(ProbePath("/proc/self/status/x"), PathState::kMissing);
  EXPECT_EQ(ProbePath("/" + std::string(5000, 'a')), PathState::kMissing);
}

TEST(Clock, MatchesTheLocalTime) {
  auto now = [] {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec;
  };
  std::time_t before = now();
  Date d = CurrentDate();
  Time t = CurrentTime();
  std::time_t after = now();
  std::tm lo{}, hi{};
  localtime_r(&before, &lo);
  localtime_r(&after, &hi);
  // At midnight the seconds of the day restart at 0, so the two readings would no longer bound the
  // result.
  if (lo.tm_mday != hi.tm_mday) GTEST_SKIP() << "ran across midnight";
  EXPECT_EQ(d.year, lo.tm_year + 1900);
  EXPECT_EQ(d.month, lo.tm_mon + 1);
  EXPECT_EQ(d.day, lo.tm_mday);
  // The time of day, to the second, lies between the two readings around it.
  int seconds = t.hour * 3600 + t.minute * 60 + t.second;
  EXPECT_GE(seconds, lo.tm_hour * 3600 + lo.tm_min * 60 + lo.tm_sec);
  EXPECT_LE(seconds, hi.tm_hour * 3600 + hi.tm_min * 60 + hi.tm_sec);
}

}  // namespace
}  // namespace text
