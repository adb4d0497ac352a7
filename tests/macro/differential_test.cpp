// The engine's expansion against the literal reference, on generated macro
// sets and lines, byte for byte.
#include <gtest/gtest.h>

#include "support/replace_no_case.h"

#include <random>

#include "macro/engine.h"
#include "macro/reference_engine.h"
#include "text/routines.h"

namespace {

// Both bounds are inclusive, so the text may be empty. The alphabet must not be: size() - 1 would
// wrap around.
std::string RandomText(std::mt19937& rng, std::size_t max_len, const std::string& alphabet) {
  std::uniform_int_distribution<std::size_t> len(0, max_len);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string s(len(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

TEST(Differential, ReplaceAllNoCaseMatchesTheLiteralVersion) {
  std::mt19937 rng(7);
  // The few letters make matches frequent. 0xA0 and 0x80 are a case pair in this engine's
  // upper-casing, so bytes above ASCII are covered too.
  const std::string alphabet = "aAbB@ \xA0\x80";
  for (int i = 0; i < 20000; ++i) {
    // Lines near 255 bytes with replacements of up to 12 push results over the limit, which tests
    // that both versions cut at the same point. An empty find text must replace nothing in either.
    std::string line = RandomText(rng, 255, alphabet);
    std::string find = RandomText(rng, 3, alphabet);
    std::string repl = RandomText(rng, 12, alphabet);
    std::string want = line;
    bool want_replaced = macro_reference::ReplaceAllNoCase(want, find, repl);
    text::Text got = text::Text::CutFrom(line);
    bool replaced = testing_support::ReplaceAllNoCase(got, find, repl);
    ASSERT_EQ(got.view(), want) << "line [" << line << "] find [" << find << "] repl [" << repl << "]";
    ASSERT_EQ(replaced, want_replaced);
  }
}

TEST(Differential, ProcessMatchesTheLiteralPasses) {
  std::mt19937 rng(11);
  const std::string name_alphabet = "abcXY";
  const std::string text_alphabet = "abcXY @-";
  for (int round = 0; round < 200; ++round) {
    macro::MacroEngine engine;
    std::uniform_int_distribution<int> macro_count(1, 12);
    for (int m = macro_count(rng); m > 0; --m)
      engine.AddMacro(RandomText(rng, 3, name_alphabet), RandomText(rng, 8, text_alphabet));
    // One copy serves all 25 lines of the round, because text lines do not change the store.
    auto macros = macro_reference::TextMacrosOf(engine);
    for (int l = 0; l < 25; ++l) {
      std::string line = RandomText(rng, 60, text_alphabet);
      if (text::FirstChar(text::WordAt(1, line)) == '@') continue;  // function lines are not text
      std::string want = macro_reference::Expand(macros, line);
      ASSERT_EQ(engine.Process(line).view(), want) << "round " << round << " line [" << line << "]";
    }
  }
}

TEST(Differential, LargeStoresAndLongLines) {
  std::mt19937 rng(3);
  macro::MacroEngine engine;
  // M1 to M9 stand before the two-digit names and match their first two characters, so "M10"
  // becomes "v1 0" and M10's own value is not reached. Numbers from 100 to 119 have no macro but
  // are hit in the same way.
  for (int m = 0; m < 100; ++m) engine.AddMacro("M" + std::to_string(m), "v" + std::to_string(m % 7) + " ");
  // Matches the "v3 " that M3 leaves, as case is ignored. Being last in the store, it brings back
  // M4 and M5 too late for the same pass, so a second pass is needed.
  engine.AddMacro("V3", "M4M5");
  auto macros = macro_reference::TextMacrosOf(engine);
  for (int l = 0; l < 300; ++l) {
    std::string line;
    while (line.size() < 200) line += (rng() % 3 == 0 ? "M" + std::to_string(rng() % 120) : std::string("x ")) ;
    ASSERT_EQ(engine.Process(line).view(), macro_reference::Expand(macros, line)) << line;
  }
}

}  // namespace
