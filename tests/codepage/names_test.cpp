// Short texts as tags hold them (tests/codepage/data/names.txt) and the
// tags of whole files (files.txt): Russian in each codepage read back in
// its own, Western names with accents left as Latin-1. The detector's
// constants were set on the rows marked "tune"; the "heldout" rows are
// counted apart, as a check of what was not tuned on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codepage/detect.h"
#include "codepage/exact.h"

namespace codepage {
namespace {

struct Row {
  bool tune;
  bool russian;
  std::vector<std::string> texts;  // UTF-8
};

std::vector<Row> Rows(const char* file) {
  std::ifstream in(std::string(SONOTAG_TEST_DATA) + "/" + file);
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    rows.push_back({cells.at(0) == "tune", cells.at(1) == "ru", {cells.begin() + 2, cells.end()}});
  }
  return rows;
}

std::string Latin1(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = DecodeUtf8(utf8, i);
    EXPECT_LE(c, 0xFFu) << utf8;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

struct Count {
  int right = 0, all = 0;
  std::string wrong;
};

// Each row in each of its encodings, decided as one: what was right, and
// the rows that were not.
void Measure(const std::vector<Row>& rows, bool tune, Count& russian, Count& western) {
  for (const Row& row : rows) {
    if (row.tune != tune) continue;
    for (int cp = 1; cp <= (row.russian ? 3 : 1); ++cp) {
      std::vector<std::string> stored;
      for (const std::string& t : row.texts) stored.push_back(row.russian ? ConvertExact(t, kEncUtf8, cp) : Latin1(t));
      std::vector<std::string_view> views(stored.begin(), stored.end());
      const int want = row.russian ? cp : kDetectedOther;
      const Decision d = DetectTogether(views);
      Count& c = row.russian ? russian : western;
      c.all++;
      if (d.encoding == want) c.right++;
      else c.wrong += " [" + row.texts[0] + (row.texts.size() > 1 ? "..." : "") + " in " + std::to_string(cp) + ": " +
                      std::to_string(d.encoding) + "]";
    }
  }
}

TEST(DetectNames, ShortNamesOnTheirOwn) {
  const std::vector<Row> rows = Rows("names.txt");
  Count russian, western, held_russian, held_western;
  Measure(rows, true, russian, western);
  Measure(rows, false, held_russian, held_western);
  std::printf("names, tuned on: Russian %d of %d, Western %d of %d%s\n", russian.right, russian.all, western.right, western.all, russian.wrong.c_str());
  std::printf("names, held out: Russian %d of %d, Western %d of %d%s%s\n", held_russian.right, held_russian.all,
              held_western.right, held_western.all, held_russian.wrong.c_str(), held_western.wrong.c_str());
  ASSERT_GT(russian.all, 150);
  // On its own a name of two or three letters can be as likely in two
  // codepages; all but a few are right, and no Western name changes.
  EXPECT_GE(russian.right * 100, russian.all * 97) << russian.wrong;
  EXPECT_EQ(western.right, western.all) << western.wrong;
  EXPECT_GE(held_russian.right * 100, held_russian.all * 95) << held_russian.wrong;
  EXPECT_EQ(held_western.right, held_western.all) << held_western.wrong;
}

TEST(DetectNames, AFileDecidedAsOne) {
  const std::vector<Row> rows = Rows("files.txt");
  Count russian, western, held_russian, held_western;
  Measure(rows, true, russian, western);
  Measure(rows, false, held_russian, held_western);
  std::printf("files, held out: Russian %d of %d, Western %d of %d\n", held_russian.right, held_russian.all,
              held_western.right, held_western.all);
  EXPECT_EQ(russian.right, russian.all) << russian.wrong;
  EXPECT_EQ(western.right, western.all) << western.wrong;
  EXPECT_EQ(held_russian.right, held_russian.all) << held_russian.wrong;
  EXPECT_EQ(held_western.right, held_western.all) << held_western.wrong;
}

TEST(DetectNames, TogetherAndSure) {
  auto bytes = [](const char* utf8, int cp) { return ConvertExact(utf8, kEncUtf8, cp); };
  // The band name alone can go either way; beside its title it follows it.
  const std::string name = bytes("ДДТ", 1), title = bytes("Что такое осень", 1);
  const std::string_view file[] = {name, title};
  const Decision both = DetectTogether(file);
  EXPECT_EQ(both.encoding, kDetectedWin1251);
  EXPECT_GT(both.sure, DetectTogether(std::span(file, 1)).sure);
  EXPECT_GE(both.sure, 99);
  // UTF-8 texts name themselves; the others are decided without them.
  const std::string utf8 = "Кино", koi8 = bytes("Группа крови", 3);
  const std::string_view mixed[] = {utf8, koi8, "ASCII"};
  EXPECT_EQ(DetectTogether(mixed).encoding, kDetectedKoi8);
  EXPECT_EQ(DetectTogether(std::span(mixed, 1)).encoding, kDetectedUtf8);
  EXPECT_EQ(DetectTogether(std::span(mixed + 2, 1)).encoding, kDetectedAscii);
  EXPECT_EQ(DetectTogether({}).encoding, kDetectedAscii);
}

TEST(DetectNames, Utf8CutByAFieldsWidth) {
  // "Кино" is 8 bytes of UTF-8; a 7-byte field ends inside its last letter.
  const std::string cut = std::string("Кино").substr(0, 7);
  EXPECT_FALSE(IsMultibyteUtf8(cut));
  EXPECT_TRUE(IsMultibyteUtf8(cut, true));
  EXPECT_FALSE(IsMultibyteUtf8("ascii", true));
  EXPECT_FALSE(IsMultibyteUtf8("\xD0", true));              // a lead byte and nothing before it
  EXPECT_FALSE(IsMultibyteUtf8("\xD0\xBA\xD0\xD0", true));  // not at the end only
  EXPECT_FALSE(IsMultibyteUtf8("\xCA\xE8\xED\xEE", true));  // "Кино" in Windows-1251
}

}  // namespace
}  // namespace codepage
