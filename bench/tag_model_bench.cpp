// mpgReadInfo's reader on the files that once cost it most: thousands of
// compressed frames each claiming megabytes, and a large tag unsynchronised
// as a whole. Each is read from a file in /tmp (the page cache), whole
// calls, so the figures are what a script sees per file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "mpeg/fixtures.h"
#include "audio/read_info.h"

namespace {

std::string Scratch(const char* name, const std::string& bytes) {
  static std::string dir = [] {
    char tmpl[] = "/tmp/sntbenchXXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}


void Read(benchmark::State& state, const std::string& path) {
  for (auto _ : state) benchmark::DoNotOptimize(audio::ReadFileInfo(path, audio::EightBit::kAuto));
}

// 45,000 TIT2 frames of 22 bytes, each compressed and claiming 4,000,000
// bytes: a 1 MB file.
void BM_ManyCompressedFrames(benchmark::State& state) {
  static const std::string path = [] {
    std::string frame = mpeg_fixtures::Frame(4, "TIT2", mpeg_fixtures::Syncsafe(4000000) + mpeg_fixtures::Compressed("\3Title"),
                                             std::string("\0\x09", 2));
    std::string frames;
    for (int i = 0; i < 45000; ++i) frames += frame;
    return Scratch("compressed.mp3", mpeg_fixtures::Tag(4, frames) + mpeg_fixtures::Frames(20));
  }();
  Read(state, path);
}
BENCHMARK(BM_ManyCompressedFrames)->Unit(benchmark::kMillisecond);

// A 2.3 tag unsynchronised as a whole with a 5 MB picture in it.
void BM_UnsynchronisedTag(benchmark::State& state) {
  static const std::string path = [] {
    std::string picture;
    while (picture.size() < (5u << 20)) picture += std::string("ab\xFF\xE0", 4);
    std::string frames = mpeg_fixtures::Text(3, "TIT2", "Title") +
                         mpeg_fixtures::Frame(3, "APIC", std::string("\0image/png\0\3\0", 13) + picture);
    std::string unsynced = mpeg_fixtures::Unsynchronised(frames);
    return Scratch("unsync.mp3", "ID3" + std::string("\3\0\x80", 3) + mpeg_fixtures::Syncsafe(static_cast<std::uint32_t>(unsynced.size())) +
                                     unsynced + mpeg_fixtures::Frames(20));
  }();
  Read(state, path);
}
BENCHMARK(BM_UnsynchronisedTag)->Unit(benchmark::kMillisecond);

// A typical file: a 2.4 tag of a few frames, a thousand frames of audio.
void BM_TypicalFile(benchmark::State& state) {
  static const std::string path = Scratch(
      "typical.mp3", mpeg_fixtures::Tag(4, mpeg_fixtures::Text(4, "TIT2", "Title") + mpeg_fixtures::Text(4, "TPE1", "Artist") +
                                               mpeg_fixtures::Text(4, "TALB", "Album") + mpeg_fixtures::Text(4, "TRCK", "5/12"),
                                           1024) +
                         mpeg_fixtures::Frames(1000));
  Read(state, path);
}
BENCHMARK(BM_TypicalFile)->Unit(benchmark::kMicrosecond);

}  // namespace
