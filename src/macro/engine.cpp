#include "macro/engine.h"

#include <deque>
#include <optional>
#include <unordered_set>

#include "macro/builtins.h"
#include "text/case.h"
#include "text/convert.h"
#include "text/routines.h"

namespace macro {

MacroEngine::MacroEngine() {
  store_.reserve(32);
  AddMacro("@nothing", "", MacroKind::kText);
  for (const Builtin& b : kBuiltins) AddFunction(b.name, b.handler, MacroKind::kFunction);
  AddAdditionalMacros();
}

text::Text MacroEngine::Normalise(std::string_view name) {
  text::Text t = text::Text::CutFrom(text::StripSpaces(name.substr(0, std::min(name.size(), text::kMaxText))));
  text::UpperInPlace(t);
  return t;
}

namespace {
std::uint64_t PairBit(unsigned char a, unsigned char b) { return std::uint64_t{1} << (((a << 3) ^ b) & 63); }
}  // namespace

MacroEntry::Summary MacroEngine::Summarise(const MacroEntry& e) {
  MacroEntry::Summary s{0, static_cast<std::uint8_t>(e.name.size()), !e.is_function && e.kind == MacroKind::kText && !e.name.empty()};
  for (std::size_t i = 1; i < e.name.size(); ++i) s.pairs |= PairBit(e.name[i - 1], e.name[i]);
  // Entries that never replace anything fail the pair test of almost any
  // line, so the pass rarely looks further at them.
  if (!s.text) s.pairs = ~std::uint64_t{0};
  return s;
}

void MacroEngine::Append(MacroEntry entry) {
  RemoveMacro(entry.name.view());
  entry.serial = next_serial_++;
  entry.summary = Summarise(entry);
  store_.push_back(std::move(entry));
}

void MacroEngine::AddMacro(std::string_view name, std::string_view value, MacroKind kind) {
  MacroEntry e;
  e.name = Normalise(name);
  e.value = text::Text::CutFrom(value);
  e.kind = kind;
  Append(std::move(e));
}

void MacroEngine::AddFunction(std::string_view name, FunctionHandler handler, MacroKind kind) {
  MacroEntry e;
  e.name = Normalise(name);
  e.kind = kind;
  e.is_function = true;
  e.handler = handler;
  Append(std::move(e));
}

const MacroEntry* MacroEngine::FindMacro(std::string_view name) const {
  text::Text wanted = Normalise(name);
  for (const MacroEntry& e : store_)
    if (e.name == wanted) return &e;
  return nullptr;
}

const MacroEntry* MacroEngine::FindMacroOfKind(std::string_view name, MacroKind kind) const {
  text::Text wanted = Normalise(name);
  for (const MacroEntry& e : store_)
    if (e.kind == kind && e.name == wanted) return &e;
  return nullptr;
}

void MacroEngine::SetMacroValue(std::uint64_t serial, std::string_view value) {
  for (MacroEntry& e : store_) {
    if (e.serial == serial) {
      e.value = text::Text::CutFrom(value);
      return;
    }
  }
}

text::Text MacroEngine::ValueOf(std::uint64_t serial) const {
  for (const MacroEntry& e : store_)
    if (e.serial == serial) return e.value;
  return {};
}

void MacroEngine::RemoveMacro(std::string_view name) {
  const MacroEntry* e = FindMacro(name);
  if (e == nullptr) return;
  std::ptrdiff_t at = e - store_.data();
  store_.erase(store_.begin() + at);
}

text::Text MacroEngine::Process(std::string_view line_in) {
  text::Text line = text::Text::CutFrom(line_in);
  std::string_view first = text::WordAt(1, line.view());
  if (text::FirstChar(first) == '@') {
    const MacroEntry* entry = FindMacroOfKind(first, MacroKind::kFunction);
    if (entry != nullptr) {
      empty_line_ = true;
      if (entry->is_function && depth_ < kMaxFunctionDepth) {
        FunctionHandler handler = entry->handler;  // the handler may remove its own entry
        // Restored on every exit: a handler that runs out of memory must
        // not leave the engine a level deeper for good.
        struct DepthGuard {
          int& depth;
          explicit DepthGuard(int& d) : depth(d) { ++depth; }
          ~DepthGuard() { --depth; }
        } guard(depth_);
        handler(*this, text::StripLeadingSpaces(line.view()));
      }
      return {};
    }
  }
  empty_line_ = false;
  return ExpandText(line);
}

text::Text MacroEngine::ProcessNested(std::string_view text) {
  bool saved = empty_line_;
  text::Text result = Process(text);
  empty_line_ = saved;
  return result;
}

namespace {

// The (hashed) pairs of adjacent bytes in a line, as one word: a name with a
// pair that the line lacks cannot occur in it, and is skipped unsearched.
std::uint64_t LinePairs(const text::Text& upper) {
  std::uint64_t bits = 0;
  for (std::size_t i = 1; i < upper.size(); ++i) bits |= PairBit(upper[i - 1], upper[i]);
  return bits;
}

}  // namespace

text::Text MacroEngine::ExpandText(text::Text line) const {
  // The line is upper-cased once and kept in step with every replacement;
  // macro names are stored upper-cased already.
  text::Text upper = text::UpperText(line.view());
  std::uint64_t line_pairs = LinePairs(upper);
  // Lines of earlier passes, kept from the second pass on (made only then:
  // most lines need no more than two passes). A deque keeps the views of
  // the set valid as it grows.
  struct History {
    std::deque<text::Text> lines;
    std::unordered_set<std::string_view> seen;
    // False when `line` was seen before.
    bool Add(const text::Text& line) {
      if (seen.count(line.view()) != 0) return false;
      seen.insert(lines.emplace_back(line).view());
      return true;
    }
  };
  std::optional<History> history;
  for (int pass = 1;; ++pass) {
    text::Text before = line;
    bool replaced = false;
    const std::size_t count = store_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const MacroEntry& e = store_[i];
      const MacroEntry::Summary& summary = e.summary;
      if ((summary.pairs & ~line_pairs) != 0 || !summary.text || summary.size > upper.size()) continue;
      if (text::ReplaceAllUpper(line, upper, e.name.view(), e.value.view())) {
        replaced = true;
        line_pairs = LinePairs(upper);
      }
    }
    if (!replaced || line == before || pass == kMaxPasses) return line;
    if (pass >= 2) {
      if (!history) history.emplace().Add(before);
      if (!history->Add(line)) return line;
    }
  }
}

void MacroEngine::AddAdditionalMacros() {
  text::Time time = text::CurrentTime();
  text::Date date = text::CurrentDate();
  const struct {
    std::string_view name;
    int value;
  } macros[] = {
      {"@curhour", time.hour}, {"@curmin", time.minute}, {"@cursec", time.second},
      {"@curday", date.day},   {"@curmonth", date.month}, {"@curyear", date.year},
  };
  for (const auto& m : macros)
    AddMacro(m.name, text::LeftPadTextWith(text::IntToText(m.value).view(), '0', 2).view(), MacroKind::kText);
}

}  // namespace macro
