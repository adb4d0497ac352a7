#include "control/loader.h"

#include <optional>

#include "control/control_file.h"
#include "control/source_file.h"
#include "control/words.h"
#include "text/case.h"
#include "text/routines.h"

namespace control {

Loader::Loader(ControlFile& file) : file_(file), section_(text::Text::CutFrom("default")) {}

bool Loader::LoadFile(const std::string& name) {
  if (failed_) return false;
  // Missing files, and names that are no file (a folder), are skipped; a
  // file that is there but cannot be read fails the whole load.
  text::PathState state = text::ProbePath(name);
  if (state != text::PathState::kExists) {
    failed_ = state == text::PathState::kUnknown;
    return false;
  }
  SourceFile::Refusal why;
  std::optional<SourceFile> source = SourceFile::Open(name, why);
  if (!source) {
    failed_ = why == SourceFile::Refusal::kCannotRead;
    return false;
  }
  for (const Open& open : chain_)
    if (open.id == source->id()) return true;  // already being read: an include cycle
  chain_.push_back({source->id(), name});
  if (!source->ForEachLine([this](const text::Text& line) { Line(line.view()); })) failed_ = true;
  chain_.pop_back();
  return !failed_;
}

std::string Loader::IncludePath(std::string_view name) {
  std::string as_given(name);
  if (name.empty() || name.front() == '/') return as_given;
  text::PathState state = text::ProbePath(as_given);
  // Which file is meant cannot be told: reading either could be the wrong one.
  if (state == text::PathState::kUnknown) failed_ = true;
  if (state != text::PathState::kMissing) return as_given;
  // Its folder with the slash; none for a name without one (npos + 1 is 0).
  const std::string& including = chain_.back().path;
  return including.substr(0, including.rfind('/') + 1) + as_given;
}

void Loader::Line(std::string_view line) {
  if (full_ || failed_) return;
  std::string_view stripped = text::StripSpaces(line);
  if (stripped.empty() || stripped.front() == ';') return;
  FirstWords w = SplitFirstWords(stripped);
  // A first word that is empty (a line that starts with a tab, or "")
  // names nothing: such a line is skipped.
  if (w.count == 0 || w.word[0].empty()) return;
  text::Text first = text::LowerText(w.word[0]);
  if (first == std::string_view("#define")) {
    if (w.count >= 2) engine_.AddMacro(w.word[1], w.count >= 3 ? w.word[2] : std::string_view(), macro::MacroKind::kText);
  } else if (first == std::string_view("#include")) {
    if (w.count >= 2 && chain_.size() < static_cast<std::size_t>(kMaxIncludeDepth)) LoadFile(IncludePath(w.word[1]));
  } else if (first.size() >= 2 && first.view().front() == '[' && first.view().back() == ']') {
    section_ = text::Text::CutFrom(first.view().substr(1, first.size() - 2));
  } else {
    text::Text value = engine_.Process(w.count >= 2 ? w.word[1] : std::string_view());
    full_ = !file_.AddEntry(section_.view(), first.view(), value.view());
  }
}

}  // namespace control
