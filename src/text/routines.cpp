/*
 * Cuts words out of text, pads and groups it, replaces names in it, and asks the system about
 * paths and the local time. The word functions return views into their input, so that input must
 * outlive the result. Padding and grouping build a new Text and share its 255-byte limit.
 * ReplaceAllUpper instead edits a text and its upper-case twin together, searching in the twin and
 * writing to both. Path checks end in ProbePath, clock readings in LocalNow.
 */
#include "text/routines.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "text/case.h"
#include "os/file_calls.h"
#include "text/convert.h"

namespace text {

std::string_view WordAt(int n, std::string_view s) {
  if (n <= 0) return {};
  std::size_t i = 0;
  for (int word = 1;; ++word) {
    while (i < s.size() && s[i] == ' ') ++i;
    // Trailing spaces start no word, so asking past the last word gives an empty view.
    if (i == s.size()) return {};
    std::size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (word == n) return s.substr(start, i - start);
  }
}

std::string_view TextAfterSpaces(std::string_view s, int n) {
  if (n <= 0) return s;
  int seen = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // With n = 1, "a  b" gives " b": the second space belongs to the rest.
    if (s[i] == ' ' && ++seen == n) return s.substr(i + 1);
  }
  return {};
}

std::string_view StripLeadingSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

namespace {

// Fill bytes on the left and on the right of `s` to reach `width`.
Text Fill(std::string_view s, unsigned char fill, int width, std::size_t left_share_num,
          std::size_t left_share_den) {
  // A negative width counts as 0 and adds nothing; the upper bound keeps the appends below from
  // being cut.
  std::size_t w = width < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(width), kMaxText);
  if (s.size() >= w) return Text::CutFrom(s);
  std::size_t gap = w - s.size();
  // Centring "ab" in 5 leaves a gap of 3: 3 * 1 / 2 puts 1 byte on the left and 2 go to the right.
  std::size_t left = gap * left_share_num / left_share_den;
  Text t;
  t.Append(left, static_cast<char>(fill));
  t.Append(s);
  t.Append(gap - left, static_cast<char>(fill));
  return t;
}

}  // namespace

Text PadTextWith(std::string_view s, unsigned char fill, int width) { return Fill(s, fill, width, 0, 1); }
Text LeftPadTextWith(std::string_view s, unsigned char fill, int width) { return Fill(s, fill, width, 1, 1); }
Text CenterTextWith(std::string_view s, unsigned char fill, int width) { return Fill(s, fill, width, 1, 2); }

Text GroupThousands(std::string_view s) {
  // Built from the back: a comma before every third byte from the right.
  char buf[kMaxText * 2];
  std::size_t pos = sizeof buf;
  int counter = 0;
  for (std::size_t i = s.size(); i-- > 0;) {
    buf[--pos] = s[i];
    if (++counter == 3) {
      buf[--pos] = ',';
      counter = 0;
    }
  }
  std::string_view grouped(buf + pos, sizeof buf - pos);
  // A group that ends at the front leaves a stray comma: "123" became ",123" and "-123" became
  // "-,123". The sign comes off first so that the comma behind it can be dropped.
  bool negative = !grouped.empty() && grouped.front() == '-';
  if (negative) grouped.remove_prefix(1);
  while (!grouped.empty() && grouped.front() == ',') grouped.remove_prefix(1);
  Text t;
  if (negative) t.PushBack('-');
  t.Append(grouped);
  return t;
}

Text FormatNumber(std::int32_t n) { return GroupThousands(IntToText(n).view()); }

bool ReplaceAllUpper(Text& t, Text& upper_t, std::string_view upper_find,
                     std::string_view replacement) {
  if (upper_find.empty()) return false;
  std::size_t p = upper_t.view().find(upper_find);
  if (p == std::string_view::npos) return false;
  // This cut keeps the upper-case copy within its buffer of kMaxText bytes.
  replacement = replacement.substr(0, std::min(replacement.size(), kMaxText));
  char upper_replacement[kMaxText];
  UpperInto(replacement, upper_replacement);
  const std::size_t find_size = upper_find.size(), repl_size = replacement.size();
  while (p != std::string_view::npos) {
    // Both texts change in step: the tail moves to its new place (cut at
    // 255 bytes), then the replacement goes in front of it.
    std::size_t old_size = t.size();
    std::size_t tail_from = p + find_size, tail_to = p + repl_size;
    // A 10-byte replacement for 1 byte at p = 250 makes tail_to 260, so the tail is dropped, 5
    // bytes are copied and the size becomes 255.
    if (tail_to < kMaxText) {
      std::size_t tail = std::min(old_size - tail_from, kMaxText - tail_to);
      std::memmove(t.data() + tail_to, t.data() + tail_from, tail);
      std::memmove(upper_t.data() + tail_to, upper_t.data() + tail_from, tail);
    }
    std::size_t copied = std::min(repl_size, kMaxText - p);
    std::memcpy(t.data() + p, replacement.data(), copied);
    std::memcpy(upper_t.data() + p, upper_replacement, copied);
    std::size_t new_size = std::min(old_size - find_size + repl_size, kMaxText);
    t.SetSize(new_size);
    upper_t.SetSize(new_size);
    std::size_t resume = p + repl_size;
    if (resume >= new_size) break;
    p = upper_t.view().find(upper_find, resume);
  }
  return true;
}

bool PathExists(const std::string& path) { return ProbePath(path) == PathState::kExists; }

PathState ProbePath(const std::string& path) {
  // A zero byte would silently ask about a shorter name.
  if (path.find('\0') != std::string::npos) return PathState::kMissing;
  struct stat st;
  if (os::Stat(path.c_str(), st) == 0) return PathState::kExists;
  // These errors mean that the name leads to no file; others, such as EACCES, leave the question
  // open.
  return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP ? PathState::kMissing : PathState::kUnknown;
}

namespace {
std::tm LocalNow() {
  // Not time(): it reads a coarse clock that can lag the second shown by
  // other programs, the interpreter's TIME() among them.
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t now = ts.tv_sec;
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}
}  // namespace

Date CurrentDate() {
  std::tm parts = LocalNow();
  // tm_mon counts from 0 and tm_year from 1900.
  return {parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900};
}

Time CurrentTime() {
  std::tm parts = LocalNow();
  return {parts.tm_hour, parts.tm_min, parts.tm_sec};
}

}  // namespace text
