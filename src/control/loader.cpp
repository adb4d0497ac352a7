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
  if (!text::PathExists(name)) return false;
  std::optional<SourceFile> source = SourceFile::Open(name);
  if (!source) return false;
  for (const Open& open : chain_)
    if (open.id == source->id()) return true;  // already being read: an include cycle
  chain_.push_back({source->id(), name});
  source->ForEachLine([this](const text::Text& line) { Line(line.view()); });
  chain_.pop_back();
  return true;
}

std::string Loader::IncludePath(std::string_view name) const {
  std::string as_given(name);
  if (name.empty() || name.front() == '/' || chain_.empty() || text::PathExists(as_given)) return as_given;
  const std::string& including = chain_.back().path;
  std::size_t slash = including.rfind('/');
  if (slash == std::string::npos) return as_given;
  return including.substr(0, slash + 1) + as_given;
}

void Loader::Line(std::string_view line) {
  if (full_) return;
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
