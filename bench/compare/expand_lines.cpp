// Expanding lines with 100 user macros in the library's engine, for the
// comparison with GNU m4 on equivalent definitions.
// expand_lines FILE   (lines "NAME=VALUE" define, other lines expand)
#include <cstdio>
#include <fstream>
#include <string>

#include "macro/engine.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  macro::MacroEngine engine;
  std::ifstream in(argv[1], std::ios::binary);
  std::string line, out;
  while (std::getline(in, line)) {
    std::size_t eq = line.find('=');
    if (line.rfind("%U", 0) == 0 && eq != std::string::npos) {
      engine.AddMacro(line.substr(0, eq), line.substr(eq + 1));
      continue;
    }
    out.append(engine.Process(line).view());
    out.push_back('\n');
    if (out.size() > (1 << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}
