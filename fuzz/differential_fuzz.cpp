// The engine's expansion against the literal pass algorithm kept with the
// tests: byte-identical output for any macro set and line.
#include <cstdint>
#include <string>

#include "macro/engine.h"
#include "macro/reference_engine.h"
#include "text/routines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  macro::MacroEngine engine;
  std::vector<std::string_view> lines;
  while (!all.empty()) {
    std::size_t end = all.find('\n');
    std::string_view line = all.substr(0, end);
    all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    std::size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq > 0) engine.AddMacro(line.substr(0, eq), line.substr(eq + 1));
    else lines.push_back(line);
  }
  auto macros = macro_reference::TextMacrosOf(engine);
  for (std::string_view line : lines) {
    if (text::FirstChar(text::WordAt(1, line.substr(0, 255))) == '@') continue;  // function lines
    std::string want = macro_reference::Expand(macros, std::string(line.substr(0, 255)));
    if (engine.Process(line).view() != want) __builtin_trap();
  }
  return 0;
}
