/*
 * Checks how the engine keeps its macros and turns a line into text or into a function call. Store
 * order runs through most of the cases: a pass tries the macros in that order, and adding a name
 * again moves it to the end. Other cases cover the limits on passes, nested calls and result
 * length, and what happens when a function changes the store while it is expanding its own target.
 * Each test builds its own engines, so order matters only inside a test.
 */
#include "macro/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>

namespace macro {
namespace {

// Copies the result, so a test can keep it across later calls on the engine.
std::string Process(MacroEngine& e, std::string_view line) { return std::string(e.Process(line).view()); }

TEST(MacroEngine, NewStoreOrder) {
  MacroEngine e;
  ASSERT_EQ(e.MacroCount(), 22u);
  const char* names[] = {"@NOTHING", "@ASSIGN", "@DESTROY", "@ADDB", "@ADDF", "@PAD", "@PADCH", "@LEFTPAD",
                         "@LEFTPADCH", "@COPY", "@CENTERCH", "@CENTER", "@SCALE", "@NUMFORMAT", "@CONVSIZE",
                         "@LENGTH", "@CURHOUR", "@CURMIN", "@CURSEC", "@CURDAY", "@CURMONTH", "@CURYEAR"};
  for (std::size_t i = 0; i < 22; ++i) {
    SCOPED_TRACE(names[i]);
    // MacroAt counts from 1, while the names array counts from 0.
    const MacroEntry& m = e.MacroAt(i + 1);
    EXPECT_EQ(m.name.view(), names[i]);
    bool function = i >= 1 && i <= 15;
    EXPECT_EQ(m.is_function, function);
    EXPECT_EQ(m.kind, function ? MacroKind::kFunction : MacroKind::kText);
  }
  EXPECT_FALSE(e.EmptyLine());
}

TEST(MacroEngine, NamesAreNormalised) {
  MacroEngine e;
  e.AddMacro("  ab\xA0 ", "v");
  // The outer spaces go and letters become upper case, with 0xA0 turning into 0x80. Lookups
  // normalise in the same way, so the original spelling still finds the entry.
  EXPECT_EQ(e.MacroAt(e.MacroCount()).name.view(), "AB\x80");
  EXPECT_NE(e.FindMacro("ab\xA0"), nullptr);
  EXPECT_EQ(e.FindMacroOfKind("ab\xA0", MacroKind::kFunction), nullptr);
  e.AddMacro("\tx", "v");  // a tab is not stripped
  EXPECT_EQ(e.MacroAt(e.MacroCount()).name.view(), "\tX");
}

TEST(MacroEngine, TextLines) {
  // Macros match inside words, as "eXtra" shows, but a function runs only as the first word of a
  // line. Only spaces may stand before it: a tab becomes part of the word, which then names no
  // function.
  const struct {
    std::string_view line, want;
  } rows[] = {
      {"", ""}, {"   ", "   "}, {"ab@nothingcd", "abcd"}, {"@nothing   q", "   q"}, {"eXtra x", "eytra y"},
      {"@unknown word", "@unknown word"}, {"Size: @pad", "Size: @pad"}, {"\t@assign Q 1", "\t@assign Q 1"},
  };
  MacroEngine e;
  e.AddMacro("X", "y");
  for (const auto& r : rows) {
    EXPECT_EQ(Process(e, r.line), r.want) << "[" << r.line << "]";
    EXPECT_FALSE(e.EmptyLine());
  }
  EXPECT_EQ(e.FindMacro("Q"), nullptr);  // the tab line ran nothing
}

TEST(MacroEngine, StoreOrderDecidesOverlaps) {
  MacroEngine e;
  e.AddMacro("A", "1");
  e.AddMacro("AB", "2");
  // A comes first in the store and turns "ab" into "1b", so AB finds nothing left to match.
  EXPECT_EQ(Process(e, "ab"), "1b");
  e.AddMacro("A", "1");  // moves behind AB
  EXPECT_EQ(Process(e, "ab"), "2");
  MacroEngine f;
  f.AddMacro("AB", "2");
  f.AddMacro("A", "1");
  EXPECT_EQ(Process(f, "ab"), "2");
}

TEST(MacroEngine, NestingResolvesInEitherOrder) {
  // With A first, one pass gives "[B]" and then "[z]". With B first, B has already been tried when
  // A puts it in the line, so a second pass must resolve it.
  for (bool a_first : {true, false}) {
    MacroEngine e;
    if (a_first) e.AddMacro("A", "[B]");
    e.AddMacro("B", "z");
    if (!a_first) e.AddMacro("A", "[B]");
    EXPECT_EQ(Process(e, "A"), "[z]");
  }
}

TEST(MacroEngine, FunctionLines) {
  for (std::string_view line : {"@ASSIGN X 1", "@Assign X 1", "   @assign X 1"}) {
    MacroEngine e;
    EXPECT_EQ(Process(e, line), "");
    EXPECT_TRUE(e.EmptyLine());
    ASSERT_NE(e.FindMacro("X"), nullptr);
    EXPECT_EQ(e.FindMacro("X")->value.view(), "1");
  }
}

TEST(MacroEngine, TextMacroMayReplaceABuiltin) {
  MacroEngine e;
  e.AddMacro("@pad", "PADDED");
  EXPECT_EQ(Process(e, "@pad X 5"), "PADDED X 5");
  EXPECT_FALSE(e.EmptyLine());
}

TEST(MacroEngine, DestroyedFunctionBecomesText) {
  MacroEngine e;
  // The function is looked up on each line, so once its entry is gone the same words are plain
  // text. @destroy may even remove itself.
  EXPECT_EQ(Process(e, "@destroy @pad"), "");
  EXPECT_EQ(Process(e, "@pad Q 5"), "@pad Q 5");
  EXPECT_FALSE(e.EmptyLine());
  EXPECT_EQ(Process(e, "@destroy @destroy"), "");
  EXPECT_EQ(e.FindMacro("@destroy"), nullptr);
}

TEST(MacroEngine, EmptyNamesNeverMatch) {
  MacroEngine e;
  // The name trims down to nothing. The entry is stored and can be found, but must be skipped in
  // matching, since empty text would match at every position.
  e.AddMacro("   ", "v");
  EXPECT_EQ(Process(e, "abc   "), "abc   ");
  EXPECT_NE(e.FindMacro(""), nullptr);
  e.RemoveMacro("");
  EXPECT_EQ(e.FindMacro(""), nullptr);
}

TEST(MacroEngine, NestedFunctionLineKeepsEmptyLineTrue) {
  MacroEngine e;
  // @pad expands Z's value, which is a function line of its own.
  e.AddMacro("Z", "@assign Y 2");
  Process(e, "@pad Z 3");
  EXPECT_TRUE(e.EmptyLine());
  ASSERT_NE(e.FindMacro("Y"), nullptr);
  EXPECT_EQ(e.FindMacro("Y")->value.view(), "2");
  // Resets the state to false, so the next check shows that a nested function line does not set
  // it.
  e.Process("plain");
  EXPECT_EQ(e.ProcessNested("@assign Q 1").view(), "");
  EXPECT_FALSE(e.EmptyLine());
}

TEST(MacroEngine, SelfReproducingMacrosEndPromptly) {
  // Expansion ends when a pass gives a line seen before. "X" to "xx" doubles on each pass, 1, 2, 4
  // and so on, until the cut holds it at 255. In the swapping pairs one pass runs both macros in
  // store order, so A to B and back to A repeats at once, while the reverse order settles on "B".
  const struct {
    std::vector<std::pair<std::string, std::string>> macros;
    std::string line;
    std::string want;
  } rows[] = {
      {{{"X", "X"}}, "X and x", "X and X"},
      {{{"X", "xx"}}, "X", std::string(255, 'x')},
      {{{"X", "Xa"}}, "X", "X" + std::string(254, 'a')},
      {{{"A", "B"}, {"B", "A"}}, "A", "A"},
      {{{"B", "A"}, {"A", "B"}}, "A", "B"},
  };
  for (const auto& r : rows) {
    MacroEngine e;
    for (const auto& [name, value] : r.macros) e.AddMacro(name, value);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Process(e, r.line), r.want) << r.line;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(MacroEngine, FunctionOnItselfStopsAtTheDepthBound) {
  MacroEngine e;
  // Expanding X runs @pad on X again, until the depth bound stops it. A function line gives no
  // text, so each level pads an empty value to five spaces.
  e.AddMacro("X", "@pad X 5");
  EXPECT_EQ(Process(e, "@pad X 5"), "");
  EXPECT_EQ(e.FindMacro("X")->value.view(), "     ");
}

TEST(MacroEngine, AFailingFunctionLeavesTheDepthAsItWas) {
  MacroEngine e;
  e.AddFunction("@fail", [](MacroEngine&, std::string_view) { throw std::bad_alloc(); });
  // Fails more often than the depth bound allows calls to nest. If a throw left the depth raised,
  // the @assign below would no longer run.
  for (int i = 0; i < 2 * kMaxFunctionDepth; ++i) EXPECT_THROW(e.Process("@fail"), std::bad_alloc);
  EXPECT_EQ(Process(e, "@assign Q 1"), "");
  ASSERT_NE(e.FindMacro("Q"), nullptr);
  EXPECT_EQ(e.FindMacro("Q")->value.view(), "1");
}

TEST(MacroEngine, TargetRemovedDuringExpansionIsNotWritten) {
  MacroEngine e;
  // @pad finds X and then expands its value, which destroys X, so the entry must be looked up
  // again before the result is written.
  e.AddMacro("X", "@destroy X");
  Process(e, "@pad X 5");
  EXPECT_EQ(e.FindMacro("X"), nullptr);
  e.AddMacro("Y", "@assign Y new");
  // Here the name exists again by the time of the write, but as a new entry. Writing on the name
  // alone would replace "new" with five spaces.
  Process(e, "@pad Y 5");
  ASSERT_NE(e.FindMacro("Y"), nullptr);
  EXPECT_EQ(e.FindMacro("Y")->value.view(), "new");  // the re-made entry keeps its own value
}

TEST(MacroEngine, DateMacrosHaveTwoDigitsAndMoveToTheEnd) {
  MacroEngine e;
  e.AddMacro("@cur", "!");
  // "@cur" stands behind the date macros at first, so "@curhour" is replaced whole. Adding the
  // date macros again puts them behind it, and "@cur" then takes the start of the name.
  EXPECT_NE(Process(e, "@curhour"), "!hour");
  e.AddAdditionalMacros();
  EXPECT_EQ(Process(e, "@curhour"), "!hour");
  MacroEngine f;
  for (std::string_view name : {"@curhour", "@curmin", "@cursec", "@curday", "@curmonth"}) {
    std::string v = Process(f, name);
    EXPECT_EQ(v.size(), 2u) << name;
  }
  EXPECT_EQ(Process(f, "@curyear").size(), 4u);
}

TEST(MacroEngine, EveryResultStaysWithinTheBound) {
  MacroEngine e;
  e.AddMacro("A", std::string(255, 'a'));
  EXPECT_EQ(Process(e, "A A A").size(), 255u);
  e.AddMacro("B", std::string(300, 'b'));
  EXPECT_EQ(e.FindMacro("B")->value.size(), 255u);
}

}  // namespace
}  // namespace macro

namespace macro {
namespace {

TEST(MacroEngine, TenThousandMacros) {
  MacroEngine e;
  // The closing bracket keeps <M1> from matching the start of <M10>.
  for (int i = 0; i < 10000; ++i) e.AddMacro("<M" + std::to_string(i) + ">", "(" + std::to_string(i) + ")");
  EXPECT_EQ(e.MacroCount(), 10022u);
  EXPECT_EQ(Process(e, "a <m9999> b <M0>"), "a (9999) b (0)");
  e.AddMacro("<M5000>", "again");  // replaced and moved to the end
  EXPECT_EQ(e.MacroCount(), 10022u);
  EXPECT_EQ(Process(e, "<m5000>"), "again");
  Process(e, "@destroy <M1>");
  EXPECT_EQ(e.MacroCount(), 10021u);
}

}  // namespace
}  // namespace macro

namespace macro {
namespace {

TEST(MacroEngine, PassesStopAtTheirBound) {
  // Defined last to first, each macro needs a pass of its own.
  MacroEngine e;
  for (int i = kMaxPasses + 50; i >= 1; --i) e.AddMacro("<A" + std::to_string(i) + ">", "<A" + std::to_string(i + 1) + ">");
  EXPECT_EQ(Process(e, "<A1>"), "<A" + std::to_string(kMaxPasses + 1) + ">");
  // Needs only 51 steps, from kMaxPasses to kMaxPasses + 51, a name with no macro. The chain thus
  // ends by itself, which shows that the result above came from the bound.
  EXPECT_EQ(Process(e, "<A" + std::to_string(kMaxPasses) + ">"), "<A" + std::to_string(kMaxPasses + 51) + ">");
}

}  // namespace
}  // namespace macro
