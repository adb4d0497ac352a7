// What the mac functions do once the call frame has checked the call.
#pragma once

#include <memory>
#include <string_view>

#include "macro/engine.h"
#include "text/text.h"

namespace macro::api {

std::unique_ptr<MacroEngine> CreateEngine();
void AddAdditionalMacros(MacroEngine& engine);
void AddMacro(MacroEngine& engine, std::string_view name, std::string_view value);
text::Text Process(MacroEngine& engine, std::string_view line);
// "1" when the last processed line was a function line, else "2".
text::Text EmptyLine(const MacroEngine& engine);

}  // namespace macro::api
