// The counting operator new below hands out malloc memory; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// The hot paths as the interpreter meets them: one export call of a getter
// and of cpX2Y through the call frame (with the heap allocations per call
// counted), ReadTag on a cached file, and codepage detection.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "codepage/convert.h"
#include "mpeg/tag_file.h"
#include "rexx/exports.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Counting only: every allocation above comes from malloc, so free is its match.
void operator delete(void* p) noexcept { std::free(p); }  // NOLINT
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Fixture {
  std::string path;
  std::string handle;
  Fixture() {
    char dir[] = "/tmp/sntbenchXXXXXX";
    path = std::string(mkdtemp(dir)) + "/a.mp3";
    std::string bytes = std::string("\xFF\xFB\x90\x64", 4) + std::string(3000, 'a');
    std::string tag(128, '\0');
    tag.replace(0, 8, "TAGTitle");
    std::ofstream(path, std::ios::binary) << bytes << tag;
    handle = Call(mpgCreateTag, {path, "1"});
    Call(mpgReadTag, {handle});
  }
  static std::string Call(APIRET (*fn)(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING), std::vector<std::string> args) {
    std::vector<RXSTRING> argv;
    for (auto& a : args) argv.push_back({a.size(), a.data()});
    char buf[256];
    RXSTRING result{sizeof buf, buf};
    fn("f", static_cast<ULONG>(argv.size()), argv.data(), "q", &result);
    return std::string(result.strptr, result.strlength);
  }
};

const Fixture& TheFixture() {
  static Fixture f;
  return f;
}

// Runs one export the way the interpreter does, with arguments and result
// buffer set up once; counts heap allocations per call.
template <class Setup>
void ExportCall(benchmark::State& state, APIRET (*fn)(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING), Setup setup) {
  std::vector<std::string> args = setup();
  std::vector<RXSTRING> argv;
  for (auto& a : args) argv.push_back({a.size(), a.data()});
  char buf[256];
  long before = g_allocations;
  for (auto _ : state) {
    RXSTRING result{sizeof buf, buf};
    benchmark::DoNotOptimize(fn("f", static_cast<ULONG>(argv.size()), argv.data(), "q", &result));
  }
  state.counters["allocs_per_call"] =
      benchmark::Counter(static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations()));
}

void BM_GetterCall(benchmark::State& state) {
  ExportCall(state, mpgGetTitle, [] { return std::vector<std::string>{TheFixture().handle}; });
}
BENCHMARK(BM_GetterCall);

void BM_CpX2YCall(benchmark::State& state) {
  ExportCall(state, cpX2Y, [] { return std::vector<std::string>{std::string(255, '\xE0'), "1", "3"}; });
}
BENCHMARK(BM_CpX2YCall);

void BM_ReadTagCachedFile(benchmark::State& state) {
  auto file = mpeg::TagFile::Create(text::Text::CutFrom(TheFixture().path), 1);
  for (auto _ : state) file->ReadTag();
}
BENCHMARK(BM_ReadTagCachedFile);

void BM_DetectCodepage(benchmark::State& state) {
  std::string s;
  for (int i = 0; s.size() < 255; ++i) s += static_cast<char>(0xC0 + i % 64);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::DetectCodepage(s));
}
BENCHMARK(BM_DetectCodepage);

}  // namespace
