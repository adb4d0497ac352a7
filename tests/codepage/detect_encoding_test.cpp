// The detector on held-out Russian text (tests/codepage/data/heldout.txt,
// lines its model never saw), in every encoding, as written, in capitals,
// and as short titles; and on Western European text, which is Russian in
// none of the codepages.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "codepage/detect.h"
#include "codepage/exact.h"

namespace codepage {
namespace {

std::vector<std::string> HeldOut(const std::string& source) {
  std::ifstream in(std::string(SONOTAG_TEST_DATA) + "/heldout.txt");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(source + "\t", 0) == 0) lines.push_back(line.substr(source.size() + 1));
  }
  return lines;
}

// Russian capitals of UTF-8 text (Ё and А-Я are two bytes each).
std::string Upper(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = DecodeUtf8(utf8, i);
    if (c >= U'а' && c <= U'я') c -= 0x20;
    else if (c == U'ё') c = U'Ё';
    else if (c >= U'a' && c <= U'z') c -= 0x20;
    AppendUtf8(out, c == kIllFormed ? U'?' : c);
  }
  return out;
}

int CyrillicLetters(const std::string& utf8) {
  int n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = DecodeUtf8(utf8, i);
    n += (c >= 0x410 && c <= 0x44F) || c == 0x401 || c == 0x451;
  }
  return n;
}

struct Tally {
  int right = 0, all = 0;
  double Share() const { return all == 0 ? 0 : static_cast<double>(right) / all; }
};

// Each line with at least 12 Cyrillic letters, in each encoding.
void Measure(const std::vector<std::string>& lines, bool capitals, Tally (&tally)[5]) {
  for (const std::string& raw : lines) {
    if (CyrillicLetters(raw) < 12) continue;
    std::string line = capitals ? Upper(raw) : raw;
    for (int encoding = 1; encoding <= 4; ++encoding) {
      std::string bytes = ConvertExact(line, kEncUtf8, encoding);
      if (bytes.find('?') != std::string::npos && line.find('?') == std::string::npos) continue;  // not in that codepage
      tally[encoding].all++;
      tally[encoding].right += DetectEncoding(bytes) == encoding;
    }
  }
}

TEST(DetectEncoding, HeldOutRussianTextInEveryEncoding) {
  for (const char* source : {"fortunes", "manpages"}) {
    for (bool capitals : {false, true}) {
      Tally tally[5];
      Measure(HeldOut(source), capitals, tally);
      for (int encoding = 1; encoding <= 4; ++encoding) {
        SCOPED_TRACE(std::string(source) + (capitals ? " in capitals" : "") + ", encoding " + std::to_string(encoding));
        ASSERT_GT(tally[encoding].all, 200);
        EXPECT_GE(tally[encoding].Share(), 0.99) << tally[encoding].right << " of " << tally[encoding].all;
      }
    }
  }
}

TEST(DetectEncoding, ShortTitlesAndNames) {
  // Names and words of the held-out word list, three at a time: short lines
  // of 12 letters or a little more, as tags hold them.
  std::vector<std::string> words = HeldOut("words"), titles;
  for (std::size_t i = 0; i + 3 <= words.size(); i += 3) titles.push_back(words[i] + " " + words[i + 1] + " - " + words[i + 2]);
  for (bool capitals : {false, true}) {
    Tally tally[5];
    Measure(titles, capitals, tally);
    for (int encoding = 1; encoding <= 3; ++encoding) {
      SCOPED_TRACE(std::to_string(encoding) + (capitals ? " in capitals" : ""));
      ASSERT_GT(tally[encoding].all, 300);
      EXPECT_GE(tally[encoding].Share(), 0.98) << tally[encoding].right << " of " << tally[encoding].all;
    }
  }
}

// Every word of the held-out text whose CP866 bytes happen to be
// well-formed UTF-8 (small letters from "р" on, each followed by two
// others, make up three-byte sequences) is CP866 still.
TEST(DetectEncoding, Cp866WordsThatAreWellFormedUtf8) {
  int seen = 0, right = 0;
  for (const char* source : {"fortunes", "manpages"}) {
    for (const std::string& line : HeldOut(source)) {
      std::size_t start = 0;
      while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        const std::string bytes = ConvertExact(line.substr(start, end - start), kEncUtf8, kEncCp866);
        start = end + 1;
        if (bytes.find('?') != std::string::npos || !IsMultibyteUtf8(bytes)) continue;
        ++seen;
        right += DetectEncoding(bytes) == kDetectedCp866;
      }
    }
  }
  ASSERT_GT(seen, 30);
  EXPECT_EQ(right, seen);
}

TEST(DetectEncoding, Decisions) {
  const struct {
    std::string text;  // UTF-8, or raw bytes with `raw`
    int encoding;      // what to encode it in (0: as it stands)
    int want;
  } rows[] = {
      {"plain ASCII, nothing to tell", 0, kDetectedAscii},
      {"", 0, kDetectedAscii},
      {"КИНО - ГРУППА КРОВИ", 1, kDetectedWin1251},  // capitals, which small-letter counts got wrong
      {"КИНО - ГРУППА КРОВИ", 3, kDetectedKoi8},
      {"КИНО - ГРУППА КРОВИ", 2, kDetectedCp866},
      {"Ёлка и ёжик в лесу", 1, kDetectedWin1251},
      {"Ёлка и ёжик в лесу", 3, kDetectedKoi8},
      {"Ёлка и ёжик в лесу", 2, kDetectedCp866},
      {"Лучшие песни (Best of 2001) remastered", 1, kDetectedWin1251},
      {"Лучшие песни (Best of 2001) remastered", 4, kDetectedUtf8},
      {"\xC3\x89t\xC3\xA9 \xC3\xA0 Paris", 0, kDetectedUtf8},                 // UTF-8, not Russian at all
      {"Caf\xE9 del Mar - Se\xF1or Garc\xED" "a", 0, kDetectedOther},     // Latin-1
      {"Die sch\xF6ne M\xFCllerin, Gr\xFC\xDF" "e aus K\xF6ln", 0, kDetectedOther},
      // CP866 bytes that are well-formed UTF-8 of other scripts: "Ёлка" is
      // one character U+2BAA0, "тип" the operator U+2A2F.
      {"Ёлка", 2, kDetectedCp866},
      {"тип", 2, kDetectedCp866},
      {"рак", 2, kDetectedCp866},
      // UTF-8 of other scripts that is Russian in no codepage stays UTF-8.
      {"日本語のテキスト", 4, kDetectedUtf8},
      {"東京事変 - 群青日和", 4, kDetectedUtf8},
      {"한국어 노래", 4, kDetectedUtf8},
      {"周杰伦", 4, kDetectedUtf8},
      {"\xF0\x9F\x8E\xB5 Songs \xE2\x99\xAA", 0, kDetectedUtf8},  // a note emoji and U+266A
      {"\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x80\x94 \xE2\x82\xAC" "5", 0, kDetectedUtf8},
  };
  for (const auto& r : rows) {
    std::string bytes = r.encoding == 0 ? r.text : ConvertExact(r.text, kEncUtf8, r.encoding);
    EXPECT_EQ(DetectEncoding(bytes), r.want) << r.text << " as " << r.encoding;
  }
}

}  // namespace
}  // namespace codepage
