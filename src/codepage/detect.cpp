#include "codepage/detect.h"

#include "codepage/exact.h"
#include "codepage/russian_model.h"

namespace codepage {

namespace {

constexpr int kOtherClass = 35;
// A pair with a character Russian text hardly has (box drawing, a letter of
// another alphabet): about as unlikely as the rarest pairs the model knows.
constexpr int kOtherLog = -900;
// Below this mean score per pair, no codepage makes the text Russian. On
// held-out lines Russian text scored -372 a pair at worst, German and
// Spanish Latin-1 text read as Cyrillic -535 at best (bench/detect/).
constexpr long kRussianMean = -450;

bool HasHighByte(std::string_view s) {
  for (unsigned char b : s)
    if (b >= 0x80) return true;
  return false;
}

}  // namespace

DetectionScores ScoreCodepages(std::string_view s) {
  DetectionScores out;
  for (int cp = 0; cp < 3; ++cp) {
    const auto& classes = kByteClass[cp];
    long score = 0, pairs = 0;
    int prev = 0;
    bool prev_high = false, prev_small = false;
    for (unsigned char b : s) {
      int raw = classes[b];
      int c = raw & 63;
      bool high = b >= 0x80;
      if (high || prev_high) {
        ++pairs;
        score += (c == kOtherClass || prev == kOtherClass) ? kOtherLog : kPairLog[prev][c];
        // "пРИВЕТ": a small letter before a capital is what swapped cases look like.
        if (prev_small && (raw & 64) != 0) score += kLowerUpperLog;
      }
      prev_small = c >= 1 && c <= 33 && (raw & 64) == 0;
      prev = c;
      prev_high = high;
    }
    if (prev_high) {  // the end of the text bounds its last word
      ++pairs;
      score += prev == kOtherClass ? kOtherLog : kPairLog[prev][0];
    }
    out.score[cp] = score;
    out.pairs = pairs;
  }
  return out;
}

int DetectEncoding(std::string_view s) {
  if (!HasHighByte(s)) return kDetectedAscii;
  if (IsValidUtf8(s)) return kDetectedUtf8;
  DetectionScores scores = ScoreCodepages(s);
  int best = 0;
  for (int cp = 1; cp < 3; ++cp)
    if (scores.score[cp] > scores.score[best]) best = cp;
  if (scores.score[best] < kRussianMean * scores.pairs) return kDetectedOther;
  return best + 1;
}

}  // namespace codepage
