// Loading a control file of 100,000 entries (with #define lines and an
// #include) and looking up 100,000 keys; lookups on a small file for scale.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "control/control_file.h"

namespace {

// Writes the control files into a fresh directory when constructed. The streams are local, so they
// are flushed and closed before a benchmark can open the files.
struct Files {
  std::string dir, big, small;
  Files() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/sntbenchXXXXXX";
    dir = mkdtemp(pattern);
    std::ofstream inc(dir + "/inc.ctl", std::ios::binary);
    inc << "#define SITE example.org\r\n[included]\r\nsite SITE\r\n[default]\r\n";
    big = dir + "/big.ctl";
    std::ofstream out(big, std::ios::binary);
    out << "; generated\r\n#define ROOT /srv/data\r\n#include " << dir << "/inc.ctl\r\n";
    for (int i = 0; i < 100000; ++i) {
      // Puts a define before every 10,000th key, ten in all: i = 30000 gives STEP3 with the value
      // 30000.
      if (i % 10000 == 0) out << "#define STEP" << i / 10000 << " " << i << "\r\n";
      out << "key" << i << " ROOT/item" << i << "\r\n";
    }
    small = dir + "/small.ctl";
    std::ofstream few(small, std::ios::binary);
    for (int i = 0; i < 10; ++i) few << "key" << i << " value" << i << "\r\n";
  }
};

// The files are made at the first call and shared by all benchmarks here, so their generation runs
// once and outside the timed loops.
const Files& TheFiles() {
  static Files files;
  return files;
}

void BM_Load100k(benchmark::State& state) {
  const std::string& name = TheFiles().big;
  for (auto _ : state) {
    control::ControlFile f(name);
    benchmark::DoNotOptimize(f.ExistKey("default", "key1"));
  }
}
BENCHMARK(BM_Load100k)->Unit(benchmark::kMillisecond);

void Lookups(benchmark::State& state, const std::string& file, int keys) {
  control::ControlFile f(file);
  std::vector<std::string> names;
  // 7919 shares no factor with 100000 or 10, so each key comes up equally often but out of file
  // order: with 100000 keys, i = 13 gives 2947. Built beforehand, the names cost no measured time.
  for (int i = 0; i < 100000; ++i) names.push_back("KEY" + std::to_string((i * 7919) % keys));
  for (auto _ : state) {
    for (const std::string& k : names) benchmark::DoNotOptimize(f.GetValue("default", k));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}

void BM_Lookup100kIn100k(benchmark::State& state) { Lookups(state, TheFiles().big, 100000); }
void BM_Lookup100kIn10(benchmark::State& state) { Lookups(state, TheFiles().small, 10); }
BENCHMARK(BM_Lookup100kIn100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup100kIn10)->Unit(benchmark::kMillisecond);

}  // namespace
