#include "codepage/detect.h"

#include <algorithm>
#include <cmath>

#include "codepage/exact.h"
#include "codepage/russian_model.h"

namespace codepage {

namespace {

constexpr int kLatinClass = 34;
constexpr int kOtherClass = 35;
// A pair with a character Russian text hardly has (box drawing, a letter of
// another alphabet): about as unlikely as the rarest pairs the model knows.
constexpr int kOtherLog = -900;
// Below this mean score per pair, no codepage makes the text Russian. On
// held-out lines Russian text scored -372 a pair at worst, German and
// Spanish Latin-1 text read as Cyrillic -535 at best (bench/detect/).
constexpr long kRussianMean = -500;
// The marks of a wrong reading in the case of the letters, in hundredths of
// ln, set on the tuning rows of tests/codepage/data/names.txt:
// a word that starts small and goes on in capitals ("пРИВЕТ", what each
// codepage's capitals read in another look like) is the model's own
// kLowerUpperLog; a name that starts with a capital and has another inside
// ("ЧайФ", "АукцЫон", "КиШ") is a style bands choose, far less unlikely;
// and a tag's text seldom starts with a small letter ("ДДТ" read in the
// wrong codepage is "ддр").
constexpr long kInnerCapitalLog = -50;
constexpr long kSmallStartLog = -200;

bool HasHighByte(std::string_view s) {
  for (unsigned char b : s)
    if (b >= 0x80) return true;
  return false;
}

bool IsCyrillic(int c) { return c >= 1 && c <= 33; }

// kPairLog with the pairs that have a character Russian text hardly has
// scored kOtherLog, so that the loop below looks up a pair without asking.
constexpr auto kPairScore = [] {
  std::array<std::array<std::int16_t, kModelClasses>, kModelClasses> t{};
  for (int a = 0; a < kModelClasses; ++a)
    for (int b = 0; b < kModelClasses; ++b)
      t[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] =
          a == kOtherClass || b == kOtherClass ? static_cast<std::int16_t>(kOtherLog) : kPairLog[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
  return t;
}();

// The score of one text read in codepage `cp` (0-2), and its pairs.
struct TextScore {
  long score = 0, pairs = 0;
  bool western = false;  // the letters stand as a Western text's accented letters do
};

TextScore ScoreText(std::string_view s, int cp) {
  const auto& classes = kByteClass[static_cast<std::size_t>(cp)];
  TextScore out;
  // Summed in locals, not in `out`: stores through it would be kept in
  // memory at every byte, for all the compiler can tell about them.
  long score = 0, pairs = 0;
  int prev = 0;
  bool prev_high = false, prev_small = false;
  // The word being read: whether it started with a small letter.
  bool word_small_start = false;
  bool first_letter = true;
  // Western text read as Cyrillic: its accented letters come one at a time,
  // inside Latin words ("Bjцrk", "Сu") or alone among them ("А toi").
  int run = 0, longest_run = 0, cyrillic = 0, latin = 0, runs = 0, runs_in_latin = 0;
  bool run_touches = false;
  for (unsigned char b : s) {
    const int raw = classes[b];
    const int c = raw & 63;
    const bool high = b >= 0x80;
    const bool capital = (raw & 64) != 0;
    if (high || prev_high) {
      ++pairs;
      score += kPairScore[static_cast<std::size_t>(prev)][static_cast<std::size_t>(c)];
      if (prev_small && capital && IsCyrillic(c)) score += word_small_start ? kLowerUpperLog : kInnerCapitalLog;
    }
    if (IsCyrillic(c)) {
      if (!IsCyrillic(prev)) {
        word_small_start = !capital;
        ++runs;
        run_touches = prev == kLatinClass;
      }
      if (first_letter && !capital) score += kSmallStartLog;
      ++cyrillic;
      longest_run = std::max(longest_run, ++run);
    } else {
      if (IsCyrillic(prev)) runs_in_latin += run_touches || c == kLatinClass;
      run = 0;
      latin += c == kLatinClass;
    }
    if (IsCyrillic(c) || c == kLatinClass) first_letter = false;
    prev_small = IsCyrillic(c) && !capital;
    prev = c;
    prev_high = high;
  }
  if (IsCyrillic(prev)) runs_in_latin += run_touches;
  if (prev_high) {  // the end of the text bounds its last word
    ++pairs;
    score += kPairScore[static_cast<std::size_t>(prev)][0];
  }
  // Read so, the text has no Russian letters (its 8-bit bytes are signs):
  // it tells nothing for this codepage. Or it has them only as Western
  // accented letters stand: each inside a Latin word ("Bjцrk", "Сu"), or
  // one at a time among more Latin letters ("А bout de souffle"): it tells
  // against it.
  out.western = cyrillic > 0 && (runs_in_latin == runs || (longest_run < 2 && latin > cyrillic));
  out.pairs = pairs;
  out.score = cyrillic == 0 ? kRussianMean * pairs : out.western ? kOtherLog * pairs : score;
  return out;
}

}  // namespace

bool IsMultibyteUtf8(std::string_view s, bool cut_end) {
  bool multibyte = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t at = i;
    const auto lead = static_cast<unsigned char>(s[i]);
    if (DecodeUtf8(s, i) != kIllFormed) {
      multibyte = multibyte || lead >= 0x80;
      continue;
    }
    // A sequence the end of the text cut short: a lead byte and fewer
    // continuation bytes than it announces, nothing after.
    if (!cut_end || lead < 0xC2 || lead > 0xF4) return false;
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (s.size() - at >= need) return false;
    for (std::size_t k = at + 1; k < s.size(); ++k)
      if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
    return multibyte;
  }
  return multibyte;
}

bool IsEuropeanUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char32_t c = DecodeUtf8(s, i);
    if (c == kIllFormed) return false;
    // Latin, Greek and Cyrillic with their extensions; punctuation, currency,
    // letterlike signs, arrows; box drawing, shapes, the symbols of music
    // and stars, dingbats. Braille and mathematical operators, where CP866's
    // "та", "ти", "то" land, are not among them.
    const bool european = c < 0x0530 || (c >= 0x1D00 && c < 0x2200) || (c >= 0x2500 && c < 0x27C0);
    if (!european) return false;
  }
  return true;
}

bool LooksWestern(std::string_view s, int codepage) {
  return codepage >= 1 && codepage <= 3 && ScoreText(s, codepage - 1).western;
}

DetectionScores ScoreCodepages(std::string_view s) {
  DetectionScores out;
  for (int cp = 0; cp < 3; ++cp) {
    TextScore t = ScoreText(s, cp);
    out.score[static_cast<std::size_t>(cp)] = t.score;
    out.pairs = t.pairs;
  }
  return out;
}

Decision DetectTogether(std::span<const std::string_view> texts) {
  std::array<long, 3> score{};
  long pairs = 0;
  bool eight_bit = false, utf8 = false, foreign_utf8 = false;
  for (std::string_view s : texts) {
    if (!HasHighByte(s)) continue;
    if (IsMultibyteUtf8(s)) {
      utf8 = true;
      // UTF-8 of another script may be Russian in a codepage: CP866's small
      // letters followed by capitals make CJK or Hangul sequences ("Ёлка"
      // is F0 AB AA A0, one character U+2BAA0). Its bytes are weighed too.
      if (IsEuropeanUtf8(s)) continue;
      foreign_utf8 = true;
    } else {
      eight_bit = true;
    }
    for (int cp = 0; cp < 3; ++cp) {
      TextScore t = ScoreText(s, cp);
      score[static_cast<std::size_t>(cp)] += t.score;
      if (cp == 0) pairs += t.pairs;  // the same pairs in every codepage
    }
  }
  Decision d;
  if (!eight_bit && !foreign_utf8) {
    d.encoding = utf8 ? kDetectedUtf8 : kDetectedAscii;
    return d;
  }
  // "Not Russian" scores as the least a Russian text scores: the four
  // answers weighed against each other give how sure the best one is.
  const long other = kRussianMean * pairs;
  int best = 0;
  for (int cp = 1; cp < 3; ++cp)
    if (score[static_cast<std::size_t>(cp)] > score[static_cast<std::size_t>(best)]) best = cp;
  const long top = std::max(score[static_cast<std::size_t>(best)], other);
  d.encoding = score[static_cast<std::size_t>(best)] <= other ? kDetectedOther : best + 1;
  if (d.encoding == kDetectedOther && !eight_bit) {
    d.encoding = kDetectedUtf8;  // only UTF-8 that is Russian in no codepage: UTF-8 it is
    d.sure = 100;
    return d;
  }
  double sum = std::exp((other - top) / 100.0);
  for (long v : score) sum += std::exp((v - top) / 100.0);
  d.sure = static_cast<int>(std::lround(100.0 / sum));
  return d;
}

int DetectEncoding(std::string_view s) { return DetectTogether(std::span<const std::string_view>(&s, 1)).encoding; }

}  // namespace codepage
