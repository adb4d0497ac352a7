// Conversion and detection of one 255-byte line: the library's exact
// conversion beside its classic tables and glibc iconv with a reused
// descriptor; the detector beside the classic count and enca's library.
#include <benchmark/benchmark.h>
#include <enca.h>
#include <iconv.h>

#include <string>

#include "codepage/convert.h"
#include "codepage/detect.h"
#include "codepage/exact.h"

namespace {

// A 255-byte line of Russian prose in Windows-1251.
std::string Line(int encoding) {
  // The literal is UTF-8 source text, so one sentence serves every target encoding and the
  // benchmarks differ only in how its bytes are coded.
  std::string utf8 =
      "Жизнь - это то, что приходится делать, когда нельзя идти спать. Лучшие песни о любви и "
      "разлуке, собранные за двадцать лет; ещё немного текста";
  std::string bytes = codepage::ConvertExact(utf8, codepage::kEncUtf8, encoding);
  while (bytes.size() < 255) bytes += bytes;
  // Doubling overshoots, so the cut gives the exact length. In UTF-8 it can fall inside a two-byte
  // Cyrillic letter, which the next step repairs.
  bytes.resize(255);
  // The loop drops trailing bytes until an ASCII one is last, so it takes off the whole final run
  // of Cyrillic letters and not just a split one. A UTF-8 line can therefore be shorter than 255
  // bytes.
  if (encoding == codepage::kEncUtf8) {
    while (static_cast<unsigned char>(bytes.back()) >= 0x80) bytes.pop_back();  // whole characters only
  }
  return bytes;
}

void BM_ClassicTables(benchmark::State& state) {
  std::string line = Line(1);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::ConvertCodepage(line, 1, 3));
  // The constant holds because a line in a single-byte encoding keeps all its 255 bytes.
  state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_ClassicTables);

void BM_ExactWin1251ToKoi8(benchmark::State& state) {
  std::string line = Line(1);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::ConvertExact(line, 1, 3));
  state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_ExactWin1251ToKoi8);

void BM_ExactWin1251ToUtf8(benchmark::State& state) {
  std::string line = Line(1);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::ConvertExact(line, 1, 4));
  // Throughput counts input bytes. The output is longer, as each Cyrillic letter takes two bytes
  // in UTF-8.
  state.SetBytesProcessed(state.iterations() * 255);
}
BENCHMARK(BM_ExactWin1251ToUtf8);

void BM_ExactUtf8ToWin1251(benchmark::State& state) {
  std::string line = Line(4);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::ConvertExact(line, 4, 1));
  // Uses the real size, since the UTF-8 line may have lost bytes at its end.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_ExactUtf8ToWin1251);

// iconv with one descriptor for all calls, and an output buffer of its own,
// as a careful C program would use it.
void Iconv(benchmark::State& state, const char* from, const char* to, int encoding) {
  std::string line = Line(encoding);
  iconv_t cd = iconv_open(to, from);
  // Large enough for the widest case: 255 input bytes at no more than three UTF-8 bytes each make
  // 765.
  std::string out(1024, '\0');
  for (auto _ : state) {
    // iconv advances both pointers and counts both sizes down, so they are set anew for each pass;
    // otherwise the second pass would find no input left.
    char* in = line.data();
    char* o = out.data();
    std::size_t in_left = line.size(), out_left = out.size();
    // A call without buffers puts the descriptor back in its initial state, which lets one
    // descriptor serve independent conversions.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconv(cd, &in, &in_left, &o, &out_left));
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
void BM_IconvWin1251ToKoi8(benchmark::State& state) { Iconv(state, "CP1251", "KOI8-R", 1); }
void BM_IconvWin1251ToUtf8(benchmark::State& state) { Iconv(state, "CP1251", "UTF-8", 1); }
void BM_IconvUtf8ToWin1251(benchmark::State& state) { Iconv(state, "UTF-8", "CP1251", 4); }
BENCHMARK(BM_IconvWin1251ToKoi8);
BENCHMARK(BM_IconvWin1251ToUtf8);
BENCHMARK(BM_IconvUtf8ToWin1251);

void BM_Detect(benchmark::State& state) {
  // The three detection benchmarks take the same line in encoding 3, so their times can be
  // compared.
  std::string line = Line(3);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::DetectEncoding(line));
}
BENCHMARK(BM_Detect);

void BM_ClassicCount(benchmark::State& state) {
  std::string line = Line(3);
  for (auto _ : state) benchmark::DoNotOptimize(codepage::DetectCodepage(line));
}
BENCHMARK(BM_ClassicCount);

void BM_Enca(benchmark::State& state) {
  std::string line = Line(3);
  // Allocated once outside the timed loop, like the iconv descriptor, and freed after it.
  EncaAnalyser analyser = enca_analyser_alloc("ru");
  for (auto _ : state) {
    EncaEncoding e = enca_analyse_const(analyser, reinterpret_cast<const unsigned char*>(line.data()), line.size());
    benchmark::DoNotOptimize(e);
  }
  enca_analyser_free(analyser);
}
BENCHMARK(BM_Enca);

}  // namespace
