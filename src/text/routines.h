// Word, fill, grouping and replacement routines shared by the macro engine
// and the control-file reader, plus the two questions the library asks the
// platform: does a path exist, and what is the local date and time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace text {

// The n-th run of non-space bytes (n from 1); empty for n = 0 or too few
// words. The view points into `s`.
std::string_view WordAt(int n, std::string_view s);

// Everything after the n-th space byte of `s`, every space counting; the
// whole text for n = 0, empty when `s` has fewer than n spaces.
std::string_view TextAfterSpaces(std::string_view s, int n);

std::string_view StripLeadingSpaces(std::string_view s);

// The first byte, or 0 for empty text.
inline unsigned char FirstChar(std::string_view s) {
  return s.empty() ? 0 : static_cast<unsigned char>(s.front());
}

// Fill routines never cut: a text at least `width` bytes long comes back
// unchanged. The width is a byte count of at most 255.
Text PadTextWith(std::string_view s, unsigned char fill, int width);
Text LeftPadTextWith(std::string_view s, unsigned char fill, int width);
// The odd fill byte goes to the right.
Text CenterTextWith(std::string_view s, unsigned char fill, int width);

// "1234567" gives "1,234,567"; a leading "-" is kept in front.
Text GroupThousands(std::string_view s);
Text FormatNumber(std::int32_t n);

// Replaces every occurrence of `upper_find` (upper-cased) in `t`, ignoring
// case, by `replacement` inserted as given; `upper_t` is the upper-cased form
// of `t`, kept in step with it. The search resumes after the inserted text,
// so a replacement that contains the name does not loop. The text is cut at
// 255 bytes. Returns whether anything was replaced; an empty name never is.
bool ReplaceAllUpper(Text& t, Text& upper_t, std::string_view upper_find,
                     std::string_view replacement);

// True when a file or directory of that name exists; false on every error.
bool PathExists(const std::string& path);

// The same question with its third answer: the system could not tell (an
// I/O error, a folder on the way that cannot be searched).
enum class PathState { kExists, kMissing, kUnknown };
PathState ProbePath(const std::string& path);

struct Date {
  int day, month, year;
};
struct Time {
  int hour, minute, second;
};
// Local date and time; two separate readings of the clock.
Date CurrentDate();
Time CurrentTime();

}  // namespace text
