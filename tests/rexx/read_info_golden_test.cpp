// mpgReadInfo's answers, variable by variable, on every file of the fuzz
// corpora (files made by lame, ffmpeg, id3v2, mid3v2, eyeD3 and odd tags
// built byte by byte), under several options, against the answers recorded
// in tests/rexx/data/read_info.golden. Work on the reader's speed must
// leave every answer byte for byte; a change of behaviour made on purpose
// records them again:
//   SNT_WRITE_GOLDEN=1 build/tests/rexx_test --gtest_filter=ReadInfoGolden.*
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "rexx/call.h"
#include "support/saa_fake.h"
#include "support/temp_file.h"

namespace {

std::vector<std::string> Files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// FNV-1a over the result and every variable set, names and values.
std::uint64_t Answer(const std::string& path, const std::string& options) {
  saa_fake::Reset();
  rexx_test::Result r = rexx_test::Call(mpgReadInfo, {path, "s", options});
  std::uint64_t h = 14695981039346656037ull;
  auto add = [&](std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;
  };
  add(std::to_string(r.rc));
  add(r.text);
  for (const auto& [name, value] : saa_fake::state().variables) {
    add(name);
    add(value);
  }
  return h;
}

TEST(ReadInfoGolden, EveryCorpusFileAnswersAsRecorded) {
  const std::string source = SONOTAG_SOURCE_DIR;
  const std::string golden = source + "/tests/rexx/data/read_info.golden";
  const char* const kOptions[] = {"", "full", "latin1", "auto=1251 full", "866"};
  std::ostringstream made;
  std::size_t files = 0;
  testing_support::TempDir dir;
  for (const char* corpus : {"info", "write", "mpeg"}) {
    for (const std::string& path : Files(source + "/fuzz/corpus/" + corpus)) {
      ++files;
      std::string file = path;
      if (std::string_view(corpus) == "write") {
        // The write fuzzer's inputs start with its choices: a byte, a count
        // and that many value bytes; the file follows.
        const std::string bytes = testing_support::ReadFile(path);
        const std::size_t skip = bytes.size() < 2 ? bytes.size() : std::min<std::size_t>(bytes.size(), 2 + static_cast<unsigned char>(bytes[1]) % 12u);
        file = dir.Write("file.mp3", bytes.substr(skip));
      }
      for (const char* o : kOptions) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Answer(file, o)));
        made << path.substr(source.size() + 1) << " [" << o << "] " << hex << "\n";
      }
    }
  }
  ASSERT_GT(files, 50u);
  if (std::getenv("SNT_WRITE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << made.str();
  std::ifstream in(golden, std::ios::binary);
  std::stringstream recorded;
  recorded << in.rdbuf();
  // By file and options, so that a failure names them, and a file added to
  // a corpus shows as that alone.
  auto by_key = [](const std::string& text) {
    std::map<std::string, std::string> m;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t space = line.rfind(' ');
      if (space != std::string::npos) m[line.substr(0, space)] = line.substr(space + 1);
    }
    return m;
  };
  const std::map<std::string, std::string> want = by_key(recorded.str()), got = by_key(made.str());
  for (const auto& [key, hash] : got) {
    auto it = want.find(key);
    EXPECT_TRUE(it != want.end() && it->second == hash) << key << ": answers " << hash << ", recorded "
                                                        << (it == want.end() ? "nothing" : it->second);
  }
  for (const auto& [key, hash] : want) EXPECT_TRUE(got.count(key)) << key << ": recorded, no longer read";
}

}  // namespace
