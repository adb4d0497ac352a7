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

void UpperInPlace(Text& t) { UpperInto(t.view(), t.data()); }

void LowerInPlace(Text& t) {
  char* p = t.data();
  for (std::size_t i = 0; i < t.size(); ++i)
    p[i] = static_cast<char>(LowerChar(static_cast<unsigned char>(p[i])));
}

std::string_view StripSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void StripSpaces(Text& t) { t = Text::CutFrom(StripSpaces(t.view())); }

}  // namespace text
