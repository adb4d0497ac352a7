#include "macro/builtins.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "text/convert.h"
#include "text/routines.h"

namespace macro {

namespace {

using text::Text;

std::string_view Word(std::string_view line, int n) { return text::WordAt(n, line); }
// Everything after the second space byte.
std::string_view Rest(std::string_view line) { return text::TextAfterSpaces(line, 2); }

// The text macro named by word 2. The handler keeps its serial, not a
// pointer: any expansion may run a function that reshapes the store.
std::optional<std::uint64_t> Target(MacroEngine& e, std::string_view line) {
  const MacroEntry* entry = e.FindMacroOfKind(Word(line, 2), MacroKind::kText);
  if (entry == nullptr) return std::nullopt;
  return entry->serial;
}

std::int32_t Number(MacroEngine& e, std::string_view word) { return text::TextToInt(e.ProcessNested(word).view()); }

unsigned char FillByte(MacroEngine& e, std::string_view line) {
  return text::FirstChar(e.ProcessNested(Word(line, 4)).view());
}

Text ExpandedValue(MacroEngine& e, std::uint64_t target) { return e.ProcessNested(e.ValueOf(target).view()); }

// Bytes from `start` (from 1) on, at most `count` of them.
Text Slice(const Text& t, std::int32_t start, std::int32_t count) {
  std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start - 1);
  if (from >= t.size() || count <= 0) return {};
  return Text::CutFrom(t.view().substr(from, static_cast<std::size_t>(count)));
}

// A width outside 0 to 255 is taken as the nearest of the two: no text can
// be longer than 255 bytes.
int ClampWidth(std::int32_t width) { return std::clamp<std::int32_t>(width, 0, 255); }

void Assign(MacroEngine& e, std::string_view line) { e.AddMacro(Word(line, 2), Rest(line), MacroKind::kText); }

void Destroy(MacroEngine& e, std::string_view line) { e.RemoveMacro(Word(line, 2)); }

void AppendToValue(MacroEngine& e, std::string_view line) {  // @addf: rest after the value
  auto target = Target(e, line);
  if (!target) return;
  Text value = e.ValueOf(*target);
  value.Append(Rest(line));
  e.SetMacroValue(*target, value.view());
}

void PrependToValue(MacroEngine& e, std::string_view line) {  // @addb: rest before the value
  auto target = Target(e, line);
  if (!target) return;
  Text value = Text::CutFrom(Rest(line));
  value.Append(e.ValueOf(*target).view());
  e.SetMacroValue(*target, value.view());
}

using FillRoutine = Text (*)(std::string_view, unsigned char, int);

// The pad, left-pad and centre families: with a fill byte from word 4
// (expanded after the width, before the value), or with spaces.
template <FillRoutine Fill, bool kFillWord>
void FillTo(MacroEngine& e, std::string_view line) {
  auto target = Target(e, line);
  if (!target) return;
  std::int32_t width = Number(e, Word(line, 3));
  unsigned char fill = kFillWord ? FillByte(e, line) : ' ';
  Text value = Slice(ExpandedValue(e, *target), 1, width);
  e.SetMacroValue(*target, Fill(value.view(), fill, ClampWidth(width)).view());
}

void Copy(MacroEngine& e, std::string_view line) {
  auto target = Target(e, line);
  if (!target) return;
  std::int32_t start = Number(e, Word(line, 3));
  std::int32_t count = Number(e, Word(line, 4));
  e.SetMacroValue(*target, Slice(ExpandedValue(e, *target), start, count).view());
}

void Scale(MacroEngine& e, std::string_view line) {
  auto target = Target(e, line);
  if (!target) return;
  long double a = Number(e, Word(line, 3));
  std::int32_t b = Number(e, Word(line, 4));
  long double m = Number(e, Word(line, 5));
  long double x = a / (b == 0 ? 1 : b) * m;
  long double rounded = x > 0 ? std::trunc(x + 0.5L) : std::trunc(x - 0.5L);
  // Results beyond the 32-bit range are held at its ends.
  rounded = std::clamp<long double>(rounded, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
  e.SetMacroValue(*target, text::IntToText(static_cast<std::int32_t>(rounded)).view());
}

void NumFormat(MacroEngine& e, std::string_view line) {
  auto target = Target(e, line);
  if (!target) return;
  std::int32_t n = Number(e, Word(line, 2));
  e.SetMacroValue(*target, text::FormatNumber(n).view());
}

void ConvSize(MacroEngine& e, std::string_view line) {
  auto target = Target(e, line);
  if (!target) return;
  std::int32_t n = Number(e, Word(line, 2));
  std::int32_t width = Number(e, Word(line, 3));
  constexpr struct {
    std::int32_t divisor;
    char suffix;
  } kUnits[] = {{1, 'b'}, {1024, 'K'}, {1048576, 'M'}, {1073741824, 'G'}};
  Text size;
  for (const auto& unit : kUnits) {
    size = text::FormatNumber(n / unit.divisor);
    size.PushBack(unit.suffix);
    if (static_cast<std::int32_t>(size.size()) <= width) break;
  }
  e.SetMacroValue(*target, size.view());
}

void Length(MacroEngine& e, std::string_view line) {
  auto target = Target(e, line);
  if (!target) return;
  Text rest = e.ProcessNested(Rest(line));
  e.SetMacroValue(*target, text::IntToText(static_cast<std::int64_t>(rest.size())).view());
}

}  // namespace

constexpr std::array<Builtin, 15> kBuiltins = {{
    {"@assign", &Assign},
    {"@destroy", &Destroy},
    {"@addb", &PrependToValue},
    {"@addf", &AppendToValue},
    {"@pad", &FillTo<text::PadTextWith, false>},
    {"@padch", &FillTo<text::PadTextWith, true>},
    {"@leftpad", &FillTo<text::LeftPadTextWith, false>},
    {"@leftpadch", &FillTo<text::LeftPadTextWith, true>},
    {"@copy", &Copy},
    {"@centerch", &FillTo<text::CenterTextWith, true>},
    {"@center", &FillTo<text::CenterTextWith, false>},
    {"@scale", &Scale},
    {"@numformat", &NumFormat},
    {"@convsize", &ConvSize},
    {"@length", &Length},
}};

}  // namespace macro
