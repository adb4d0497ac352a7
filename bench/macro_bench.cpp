// Process on a 200-byte line with the built-ins and 100 user macros, with
// and without matches, against the literal pass algorithm.
#include <benchmark/benchmark.h>

#include <string>

#include "macro/engine.h"
#include "macro/reference_engine.h"

namespace {

// Defines the 100 macros that both benchmarks share, so that the engine and the literal algorithm
// expand the same line with the same definitions.
void Fill(macro::MacroEngine& e) {
  for (int i = 0; i < 100; ++i) e.AddMacro("%USER" + std::to_string(i) + "%", "value number " + std::to_string(i));
}

std::string Line(bool matches) {
  std::string line;
  // Steps of 13 spread the names over the definitions: 0, 13, 26 and so on, with 104 wrapping to
  // 4.
  for (int i = 0; line.size() < 200; i += 13)
    line += matches ? "text %user" + std::to_string(i % 100) + "% and " : "plain text without names ";
  // With matches, the cut falls in the twelfth piece after its word "text", leaving eleven whole
  // names.
  return line.substr(0, 200);
}

void BM_Process(benchmark::State& state) {
  macro::MacroEngine e;
  Fill(e);
  std::string line = Line(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(e.Process(line));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Process)->Arg(0)->Arg(1)->ArgName("matches");

void BM_Literal(benchmark::State& state) {
  macro::MacroEngine e;
  Fill(e);
  // Extracted before the loop, so only the expansion is timed.
  auto macros = macro_reference::TextMacrosOf(e);
  std::string line = Line(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(macro_reference::Expand(macros, line));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Literal)->Arg(0)->Arg(1)->ArgName("matches");

}  // namespace
