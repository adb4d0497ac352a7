// Arbitrary sequences of macAddMacro and macProcess lines, self-reproducing
// macros and nested function calls included. Every call must come back,
// with at most 255 bytes.
#include "scratch.h"
#include "support/saa_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  fuzz::Outcome e = fuzz::Call(macCreateEngine, {});
  while (!all.empty()) {
    std::size_t end = all.find('\n');
    std::string_view line = all.substr(0, end);
    // A final newline adds no line of its own, but an empty line in between is still processed:
    // "a\n\nb" gives "a", "" and "b".
    all = end == std::string_view::npos ? std::string_view() : all.substr(end + 1);
    if (!line.empty() && line.front() == '=') {  // "=NAME=VALUE" defines a macro
      // The search starts at 1 to pass the leading '=', and only the next one splits: "=A=b=c"
      // defines A as "b=c", "=A" defines A as empty, and "==x" passes an empty name.
      std::size_t eq = line.find('=', 1);
      std::string_view name = line.substr(1, eq == std::string_view::npos ? line.size() : eq - 1);
      std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
      fuzz::Call(macAddMacro, {e.text, std::string(name), std::string(value)});
    } else if (line == "!") {
      fuzz::Call(macAddAdditionalMacros, {e.text});
    } else {
      fuzz::Outcome out = fuzz::Call(macProcess, {e.text, std::string(line)});
      if (out.rc != 0 || out.text.size() > 255) __builtin_trap();
      // Asked right after macProcess on the same engine, so the answer belongs to that line; "1"
      // requires empty output, while "2" may come with empty output too.
      fuzz::Outcome empty = fuzz::Call(macEmptyLine, {e.text});
      if (empty.text != "1" && empty.text != "2") __builtin_trap();
      if (empty.text == "1" && !out.text.empty()) __builtin_trap();
    }
  }
  fuzz::Call(macFreeEngine, {e.text});
  saa_fake::Reset();
  return 0;
}
