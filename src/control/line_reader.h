// Splits a control file into lines as it is read, block by block: a CR ends
// a line (with an LF right after it), 0x1A ends the file, and each line keeps
// its first 255 bytes. A file with no CR at all (as Linux editors write
// them) ends its lines at each LF instead; in a file that has any CR a lone
// LF is an ordinary byte.
#pragma once

#include <string_view>

#include "text/text.h"

namespace control {

class LineReader {
 public:
  // `lf_ends_lines`: the file holds no CR before its end.
  explicit LineReader(bool lf_ends_lines) : lf_ends_lines_(lf_ends_lines) {}

  // Feeds the next block; calls sink(line) for each line it completes.
  // Returns false once the end-of-file byte has been seen.
  template <class Sink>
  bool Feed(std::string_view block, Sink&& sink);
  // The last line, when the file did not end with a line end.
  template <class Sink>
  void Finish(Sink&& sink);

  // Whether `block` (the start of a file, or all of it) holds a CR before
  // any end-of-file byte; `ended` tells that the 0x1A was seen.
  static bool HasCr(std::string_view block, bool& ended);

 private:
  bool lf_ends_lines_;
  bool ended_ = false;
  bool after_cr_ = false;  // an LF right after a CR belongs to that line end
  bool pending_ = false;   // a line has started
  text::Text line_;
};

template <class Sink>
bool LineReader::Feed(std::string_view block, Sink&& sink) {
  std::size_t i = 0;
  const std::size_t n = block.size();
  while (i < n && !ended_) {
    if (after_cr_) {
      after_cr_ = false;
      if (block[i] == '\n') {
        ++i;
        continue;
      }
    }
    std::size_t j = i;
    while (j < n && block[j] != '\r' && block[j] != '\x1A' && !(block[j] == '\n' && lf_ends_lines_)) ++j;
    if (j > i) {
      pending_ = true;
      line_.Append(block.substr(i, j - i));  // cut at 255 bytes: the rest is skipped
    }
    if (j == n) break;
    if (block[j] == '\x1A') {
      ended_ = true;
      break;
    }
    after_cr_ = block[j] == '\r';
    sink(line_);
    line_.Clear();
    pending_ = false;
    i = j + 1;
  }
  return !ended_;
}

template <class Sink>
void LineReader::Finish(Sink&& sink) {
  if (pending_) sink(line_);
  pending_ = false;
  line_ = text::Text();
}

}  // namespace control
