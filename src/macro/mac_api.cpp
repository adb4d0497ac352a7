/*
 * Forwards each call to the engine passed in, which keeps its macros and its empty-line flag
 * between calls.
 */
#include "macro/mac_api.h"

#include "text/convert.h"

namespace macro::api {

std::unique_ptr<MacroEngine> CreateEngine() { return std::make_unique<MacroEngine>(); }

void AddAdditionalMacros(MacroEngine& engine) { engine.AddAdditionalMacros(); }

void AddMacro(MacroEngine& engine, std::string_view name, std::string_view value) {
  engine.AddMacro(name, value, MacroKind::kText);
}

text::Text Process(MacroEngine& engine, std::string_view line) { return engine.Process(line); }

// Process overwrites this flag, so read it before the next line.
text::Text EmptyLine(const MacroEngine& engine) { return text::TruthText(engine.EmptyLine()); }

}  // namespace macro::api
