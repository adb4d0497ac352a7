/*
 * Maps letters to upper or lower case and strips outer spaces. Text goes through the code page 866
 * tables of case.h once CutFrom has bounded it, while std::string keys have their ASCII letters
 * alone mapped and keep their full length. Mapping is one byte to one byte, so it never changes a
 * size.
 */
#include "text/case.h"

namespace text {

void UpperInto(std::string_view s, char* out) {
  for (std::size_t i = 0; i < s.size(); ++i)
    out[i] = static_cast<char>(UpperChar(static_cast<unsigned char>(s[i])));
}

Text UpperText(std::string_view s) {
  Text t = Text::CutFrom(s);
  UpperInPlace(t);
  return t;
}

Text LowerText(std::string_view s) {
  Text t = Text::CutFrom(s);
  LowerInPlace(t);
  return t;
}

// Source and target are the same bytes; UpperInto reads each byte before it writes that same
// place.
void UpperInPlace(Text& t) { UpperInto(t.view(), t.data()); }

void LowerInPlace(Text& t) {
  char* p = t.data();
  for (std::size_t i = 0; i < t.size(); ++i)
    p[i] = static_cast<char>(LowerChar(static_cast<unsigned char>(p[i])));
}

std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string_view StripSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// CutFrom fills a new Text first, so t is not overwritten while the view still points into it.
void StripSpaces(Text& t) { t = Text::CutFrom(StripSpaces(t.view())); }

}  // namespace text
