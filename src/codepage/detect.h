// Which encoding a text is in: the three Cyrillic codepages, UTF-8, plain
// ASCII, or 8-bit text that is Russian in none of the codepages (Western
// European Latin-1, say). Decided by a letter-pair model of Russian, so that
// capitals-only text, short titles and text mixed with English come out
// right.
#pragma once

#include <array>
#include <string_view>

namespace codepage {

enum Detected : int {
  kDetectedAscii = 0,    // no byte above 0x7F
  kDetectedWin1251 = 1,
  kDetectedCp866 = 2,
  kDetectedKoi8 = 3,
  kDetectedUtf8 = 4,     // well-formed UTF-8 with multibyte sequences
  kDetectedOther = 5,    // 8-bit text that reads as Russian in none of the three
};

int DetectEncoding(std::string_view s);

// What the decision rests on, for tests and tuning: the model's score of the
// text read in each codepage (ln probability in hundredths, summed over the
// letter pairs that involve a byte above 0x7F), and how many pairs those were.
struct DetectionScores {
  std::array<long, 3> score{};
  long pairs = 0;
};
DetectionScores ScoreCodepages(std::string_view s);

}  // namespace codepage
