/*
 * Expands lines by brute force on plain strings, as the measure for the engine's results. The text
 * macros are copied out of the engine once, and each pass then runs every copied macro over the
 * whole line in store order. Later changes to the engine do not reach that copy.
 */
#include "macro/reference_engine.h"

#include "text/case.h"

namespace macro_reference {

std::vector<TextMacro> TextMacrosOf(const macro::MacroEngine& engine) {
  std::vector<TextMacro> macros;
  for (std::size_t i = 1; i <= engine.MacroCount(); ++i) {
    const macro::MacroEntry& e = engine.MacroAt(i);
    if (!e.is_function && e.kind == macro::MacroKind::kText)
      macros.push_back({std::string(e.name.view()), std::string(e.value.view())});
  }
  return macros;
}

namespace {
std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(text::UpperChar(static_cast<unsigned char>(c)));
  return u;
}
}  // namespace

bool ReplaceAllNoCase(std::string& t, const std::string& find, const std::string& replacement) {
  std::string u = Upper(find);
  if (u.empty()) return false;
  bool replaced = false;
  std::size_t from = 0;
  for (;;) {
    // Upper-casing keeps the length, so a position found in the copy is also valid in t.
    std::size_t p = Upper(t).find(u, from);
    if (p == std::string::npos) return replaced;
    replaced = true;
    t.erase(p, find.size());
    t.insert(p, replacement);
    if (t.size() > 255) t.resize(255);
    // Skips the inserted text, so a replacement that contains the find text cannot loop here.
    // After a cut this may lie beyond the end, hence the check that follows.
    from = p + replacement.size();
    if (from >= t.size()) return replaced;
  }
}

std::string Expand(const std::vector<TextMacro>& macros, std::string line) {
  std::vector<std::string> earlier;
  for (int pass = 1;; ++pass) {
    bool replaced = false;
    for (const TextMacro& m : macros)
      if (ReplaceAllNoCase(line, m.name, m.value)) replaced = true;
    if (!replaced || pass == macro::kMaxPasses) return line;
    for (const std::string& e : earlier)
      if (e == line) return line;
    // Stored only after the comparison, or the line would match itself.
    earlier.push_back(line);
  }
}

}  // namespace macro_reference
