// Reads lines (one text per line, as hex) and prints, for each, what the
// library's detector names and its scores: the evaluation script's view of
// the detector.
#include <iostream>
#include <string>

#include "codepage/detect.h"

int main() {
  std::string hex;
  while (std::getline(std::cin, hex)) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    codepage::DetectionScores s = codepage::ScoreCodepages(bytes);
    std::cout << codepage::DetectEncoding(bytes) << ' ' << s.score[0] << ' ' << s.score[1] << ' ' << s.score[2] << ' '
              << s.pairs << '\n';
  }
}
