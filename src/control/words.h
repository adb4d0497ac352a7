// The words of a control-file line: separated by spaces and tabs; a double
// quote starts a word that runs to the next double quote. Empty words are
// kept.
#pragma once

#include <string_view>

namespace control {

// Calls sink(word) for each word in order until it returns false.
template <class Sink>
void ForEachWord(std::string_view line, Sink&& sink) {
  auto separator = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t start, end;
    if (line[pos] == '"') {
      start = pos + 1;
      end = line.find('"', start);
      if (end == std::string_view::npos) end = line.size();
    } else {
      start = end = pos;
      while (end < line.size() && !separator(line[end])) ++end;
    }
    if (!sink(line.substr(start, end - start))) return;
    pos = end + 1;
    while (pos < line.size() && separator(line[pos])) ++pos;
  }
}

// The first three words: all that any kind of line reads.
struct FirstWords {
  std::string_view word[3];
  int count = 0;
};

inline FirstWords SplitFirstWords(std::string_view line) {
  FirstWords w;
  ForEachWord(line, [&](std::string_view word) {
    w.word[w.count++] = word;
    return w.count < 3;
  });
  return w;
}

}  // namespace control
