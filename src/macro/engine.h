// The macro engine: an ordered store of text macros and built-in
// @-functions, and the expansion of one line at a time.
//
// A line whose first word names a function runs that function and yields
// empty text; any other line has every text macro name replaced by its
// value, case-insensitively and anywhere in the line, pass after pass until
// a pass replaces nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace macro {

enum class MacroKind : std::uint8_t { kFunction = 1, kText = 2 };

class MacroEngine;
using FunctionHandler = void (*)(MacroEngine& engine, std::string_view line);

struct MacroEntry {
  // What the text passes look at first, kept at the front of the entry so
  // that most macros are skipped without touching their (large) texts.
  struct Summary {
    std::uint64_t pairs = 0;  // a bit for each (hashed) pair of adjacent name bytes
    std::uint8_t size = 0;    // the name's length
    bool text = false;        // a text macro with a name
  } summary;
  text::Text name;   // normalised: spaces stripped, upper case
  text::Text value;  // as given
  MacroKind kind = MacroKind::kText;
  bool is_function = false;
  FunctionHandler handler = nullptr;
  // Identifies the entry while it lives, wherever it moves in the store; a
  // re-added name gets a new serial.
  std::uint64_t serial = 0;
};

// Nested function runs (a function expanding a text that runs a function...)
// stop at this depth: deeper function lines yield empty text and run nothing.
inline constexpr int kMaxFunctionDepth = 32;

// A last bound on the passes of one expansion, for macro sets whose passes
// keep producing new lines for very long: the line after this many passes
// is the result.
inline constexpr int kMaxPasses = 10000;

class MacroEngine {
 public:
  // "@nothing", the 15 built-in functions, then the six date and time macros.
  MacroEngine();
  virtual ~MacroEngine() = default;

  // Both replace an entry of the same normalised name, of any kind, and
  // append the new one at the end of the store.
  void AddMacro(std::string_view name, std::string_view value, MacroKind kind = MacroKind::kText);
  void AddFunction(std::string_view name, FunctionHandler handler, MacroKind kind = MacroKind::kFunction);
  // First entry of that normalised name, or null. The pointer is valid only
  // until the store next changes.
  const MacroEntry* FindMacro(std::string_view name) const;
  const MacroEntry* FindMacroOfKind(std::string_view name, MacroKind kind) const;
  // Stores `value` in the entry `serial` if it is still in the store;
  // otherwise the value is dropped. The entry keeps its place.
  void SetMacroValue(std::uint64_t serial, std::string_view value);
  // The value of entry `serial`, or empty text when it is gone.
  text::Text ValueOf(std::uint64_t serial) const;
  void RemoveMacro(std::string_view name);

  // Expands one line. A self-reproducing set of macros would make the passes
  // endless: when a pass gives a line that an earlier pass of the same call
  // gave, the expansion is a loop and that line is the result (and at most
  // kMaxPasses passes are made).
  text::Text Process(std::string_view line);
  // Process that leaves EmptyLine as it was.
  text::Text ProcessNested(std::string_view text);
  // (Re)sets @curhour, @curmin, @cursec, @curday, @curmonth, @curyear.
  void AddAdditionalMacros();

  std::size_t MacroCount() const { return store_.size(); }
  // Position from 1.
  const MacroEntry& MacroAt(std::size_t position) const { return store_[position - 1]; }
  // Whether the last processed line was a function line; false before any.
  bool EmptyLine() const { return empty_line_; }

 private:
  static text::Text Normalise(std::string_view name);
  void Append(MacroEntry entry);
  text::Text ExpandText(text::Text line) const;

  static MacroEntry::Summary Summarise(const MacroEntry& e);

  std::vector<MacroEntry> store_;
  bool empty_line_ = false;
  int depth_ = 0;
  std::uint64_t next_serial_ = 1;
};

}  // namespace macro
