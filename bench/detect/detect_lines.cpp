// Reads lines (one case per line: its texts as hex, separated by tabs) and
// prints, for each, what the library's detector names for the texts
// together, how sure, and the scores of the first text: the evaluation
// script's view of the detector.
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codepage/detect.h"

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::vector<std::string> texts;
    std::stringstream split(line);
    for (std::string hex; std::getline(split, hex, '\t');) {
      std::string bytes;
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
      texts.push_back(std::move(bytes));
    }
    if (texts.empty()) texts.emplace_back();
    std::vector<std::string_view> views(texts.begin(), texts.end());
    const codepage::Decision d = codepage::DetectTogether(views);
    const codepage::DetectionScores s = codepage::ScoreCodepages(texts.front());
    std::cout << d.encoding << ' ' << s.score[0] << ' ' << s.score[1] << ' ' << s.score[2] << ' ' << s.pairs << ' '
              << d.sure << '\n';
  }
}
