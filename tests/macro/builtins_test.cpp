/*
 * Checks the macro engine's built-in function lines through their effect on stored macros. In the
 * table tests, Check hands each row to Run, which builds a new engine, so no row can see what
 * another left behind. Run also requires the function line itself to give no text and to set the
 * empty-line state. Tests that need several lines or macros in one store drive an engine directly.
 */
#include <gtest/gtest.h>

#include "macro/engine.h"

namespace macro {
namespace {

// Runs `line` on a new engine where X holds `value`; gives X's new value.
std::string Run(std::string_view value, std::string_view line) {
  MacroEngine e;
  e.AddMacro("X", value);
  EXPECT_EQ(e.Process(line).view(), "") << line;
  EXPECT_TRUE(e.EmptyLine()) << line;
  const MacroEntry* x = e.FindMacro("X");
  return x == nullptr ? "<gone>" : std::string(x->value.view());
}

struct Row {
  std::string_view value, line;
  std::string want;
};

void Check(const std::vector<Row>& rows) {
  for (const Row& r : rows) EXPECT_EQ(Run(r.value, r.line), r.want) << "X=[" << r.value << "] " << r.line;
}

TEST(Builtins, PadFamily) {
  // Padding also cuts: width 2 leaves "ab", and @leftpad still keeps the front of a long value.
  // With 3 spare columns @center puts 1 on the left and 2 on the right. Width 300 stops at 255
  // bytes, 3 of text and 252 spaces, and a width that is no number counts as 0.
  Check({
      {"abc", "@pad X 5", "abc  "},
      {"abc", "@pad X 2", "ab"},
      {"abc", "@pad X 0", ""},
      {"abc", "@leftpad X 5", "  abc"},
      {"abcdefg", "@leftpad X 5", "abcde"},
      {"abc", "@center X 6", " abc  "},
      {"abc", "@center X 7", "  abc  "},
      {"abc", "@centerch X 7 *", "**abc**"},
      {"abc", "@padch X 5 -", "abc--"},
      {"abc", "@padch X 5 -+", "abc--"},
      {"abc", "@padch X 5", std::string("abc\0\0", 5)},
      {"abc", "@leftpadch X 5 0", "00abc"},
      {"abc", "@PAD x 4", "abc "},
      {"abc", "@pad X -1", ""},
      {"abc", "@pad X 300", "abc" + std::string(252, ' ')},
      {"abc", "@pad X five", ""},
  });
}

TEST(Builtins, PadExpandsTheValueAndTheWidth) {
  MacroEngine e;
  e.AddMacro("W", "4");
  e.AddMacro("X", "aW");
  e.Process("@pad X W");
  EXPECT_EQ(e.FindMacro("X")->value.view(), "a4  ");
}

TEST(Builtins, Copy) {
  // Positions count from 1, and a start below 1 is taken as 1, so -5 with count 2 gives "ab".
  Check({
      {"abc", "@copy X 2 1", "b"},
      {"abc", "@copy X 0 2", "ab"},
      {"abc", "@copy X 3 10", "c"},
      {"abc", "@copy X 4 1", ""},
      {"abc", "@copy X 1 -1", ""},
      {"abc", "@copy X -5 2", "ab"},
  });
}

TEST(Builtins, AppendAndPrepend) {
  Check({
      {"abc", "@addf X def", "abcdef"},
      {"abc", "@addb X def", "defabc"},
      {"abc", "@addf X d e", "abcd e"},
      {"abc", "@addf X", "abc"},
      {std::string(250, 'a'), "@addf X 0123456789", std::string(250, 'a') + "01234"},
  });
}

TEST(Builtins, Length) {
  Check({{"abc", "@length X hello world", "11"}, {"abc", "@length X", "0"}});
}

TEST(Builtins, Scale) {
  // Computes first * third / second, rounded half away from zero: 5 * 1 / 2 gives 3. A divisor of
  // 0 acts as 1, and results beyond 32 bits stop at the limits.
  Check({
      {"abc", "@scale X 5 2 1", "3"},
      {"abc", "@scale X -5 2 1", "-3"},
      {"abc", "@scale X 1 3 3", "1"},
      {"abc", "@scale X 7 0 2", "14"},
      {"abc", "@scale X 10 4", "0"},
      {"abc", "@scale X 2 3 100", "67"},
      {"abc", "@scale X 0 5 5", "0"},
      {"abc", "@scale X 2000000000 1 10", "2147483647"},
      {"abc", "@scale X -2000000000 1 10", "-2147483648"},
  });
}

TEST(Builtins, NumFormatAndConvSize) {
  // @convsize moves to the next unit, dropping the fraction, until the text fits the width:
  // 1234567 / 1024 gives "1,205K", six characters within 8. G is the last unit, so "0G" stands
  // even at width 1.
  Check({
      {"1234567", "@numformat X", "1,234,567"},
      {"-1234", "@numformat X", "-1,234"},
      {"12 ", "@numformat X", "0"},
      {"abc", "@numformat X", "0"},
      {"1234567", "@convsize X 10", "1,234,567b"},
      {"1234567", "@convsize X 8", "1,205K"},
      {"1234567", "@convsize X 3", "1M"},
      {"1234567", "@convsize X 1", "0G"},
      {"1023", "@convsize X 5", "0K"},
      {"1023", "@convsize X 0", "0G"},
      {"-5000", "@convsize X 3", "-4K"},
  });
}

TEST(Builtins, AssignAndDestroy) {
  MacroEngine e;
  e.Process("@assign Y  v ");
  EXPECT_EQ(e.FindMacro("Y")->value.view(), " v ");
  e.Process("@assign Y");
  EXPECT_EQ(e.FindMacro("Y")->value.view(), "");
  // With a second space before the name, the target is still Y, but the value now starts at the
  // name.
  e.Process("@assign  Y v");
  EXPECT_EQ(e.FindMacro("Y")->value.view(), "Y v");
  e.Process("@destroy Y");
  EXPECT_EQ(e.FindMacro("Y"), nullptr);
  e.Process("@destroy @curhour");
  EXPECT_EQ(e.FindMacro("@curhour"), nullptr);
  e.Process("@assign @pad replaced");
  EXPECT_EQ(e.FindMacroOfKind("@pad", MacroKind::kFunction), nullptr);
  EXPECT_EQ(e.Process("@pad").view(), "replaced");
}

TEST(Builtins, MissingTargetChangesNothingAndExpandsNothing) {
  MacroEngine e;
  // W would create SIDE if it were expanded, so SIDE's absence shows that the target is looked up
  // before the arguments are expanded.
  e.AddMacro("W", "@assign SIDE 1");
  std::size_t before = e.MacroCount();
  e.Process("@pad NOSUCH W");
  e.Process("@numformat NOSUCH");
  e.Process("@pad @pad 3");  // a function is never a target
  EXPECT_EQ(e.MacroCount(), before);
  EXPECT_EQ(e.FindMacro("SIDE"), nullptr);
}

TEST(Builtins, DateMacroIsATarget) {
  MacroEngine e;
  e.Process("@pad @curhour 3");
  EXPECT_EQ(e.FindMacro("@curhour")->value.size(), 3u);
}

}  // namespace
}  // namespace macro
