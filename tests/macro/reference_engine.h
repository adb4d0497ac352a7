// A plain, literal version of line expansion, written for clarity and not
// for speed: the optimised engine must give exactly its output.
#pragma once

#include <string>
#include <vector>

#include "macro/engine.h"

namespace macro_reference {

struct TextMacro {
  std::string name;  // normalised
  std::string value;
};

// Every text macro of the engine's store, in store order.
std::vector<TextMacro> TextMacrosOf(const macro::MacroEngine& engine);

// Replaces each occurrence of `find` in `t` without regard to case, byte by
// byte, resuming after each inserted text; cuts at 255 bytes.
bool ReplaceAllNoCase(std::string& t, const std::string& find, const std::string& replacement);

// Passes over the macros until one replaces nothing, or until a pass gives
// a line that an earlier pass gave.
std::string Expand(const std::vector<TextMacro>& macros, std::string line);

}  // namespace macro_reference
