// Expanding lines with 100 user macros in the library's engine, for the
// comparison with GNU m4 on equivalent definitions.
// expand_lines FILE   (lines "%NAME%=VALUE" define, other lines expand)
#include <cstdio>
#include <string>
#include <string_view>

#include "macro/engine.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) return 1;
  std::string input;
  char block[1 << 16];
  for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) input.append(block, got);
  std::fclose(in);

  macro::MacroEngine engine;
  std::string out;
  out.reserve(input.size() * 2);
  std::string_view rest = input;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    std::size_t eq = line.find('=');
    if (line.substr(0, 2) == "%U" && eq != std::string_view::npos) {
      engine.AddMacro(line.substr(0, eq), line.substr(eq + 1));
      continue;
    }
    out.append(engine.Process(line).view());
    out.push_back('\n');
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}
