// Which encoding a text is in: the three Cyrillic codepages, UTF-8, plain
// ASCII, or 8-bit text that is Russian in none of the codepages (Western
// European Latin-1, say). Decided by a letter-pair model of Russian, so that
// capitals-only text, short titles and text mixed with English come out
// right; and for several texts together (the fields of one file, the files
// of one album), so that a three-letter band name follows the evidence of
// the titles stored beside it.
#pragma once

#include <array>
#include <span>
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

// One decision for several texts, and how sure it is: the share, in
// percent, of the evidence for the answer among the answers possible
// (the three codepages and "not Russian"); 100 for ASCII and UTF-8.
// Texts that are well-formed UTF-8 with multibyte sequences of European
// scripts name themselves: the answer is UTF-8 when every text with a byte
// above 0x7F is, else the codepage of the others (a reader takes the UTF-8
// ones as UTF-8 still). UTF-8 of other scripts is weighed as bytes too.
struct Decision {
  int encoding = kDetectedAscii;
  int sure = 100;
};
Decision DetectTogether(std::span<const std::string_view> texts);

// Whether `s` is well-formed UTF-8 with at least one multibyte sequence; a
// sequence cut short by the end of the text counts when `cut_end` (an
// ID3v1 field filled to its width cuts UTF-8 text anywhere).
bool IsMultibyteUtf8(std::string_view s, bool cut_end = false);

// Whether `s` is well-formed UTF-8 whose characters are all of the scripts
// of European text (Latin, Greek, Cyrillic) or the punctuation and symbols
// beside them. Other UTF-8 counts as UTF-8 only where its bytes are Russian
// in no codepage.
bool IsEuropeanUtf8(std::string_view s);

// Whether `s` read in `codepage` (1-3) has its Cyrillic letters only where
// a Western text's accented letters stand: each inside a Latin word
// ("Bjцrk"), or one at a time among more Latin letters ("А toi"). A text of
// a file decided as Cyrillic that reads so is Latin-1 still.
bool LooksWestern(std::string_view s, int codepage);

// What the decision rests on, for tests and tuning: the model's score of the
// text read in each codepage (ln probability in hundredths, summed over the
// letter pairs that involve a byte above 0x7F, with the marks of a wrong
// reading counted in), and how many pairs those were.
struct DetectionScores {
  std::array<long, 3> score{};
  long pairs = 0;
};
DetectionScores ScoreCodepages(std::string_view s);

}  // namespace codepage
