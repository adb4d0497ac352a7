/*
 * Reads codepage numbers from text for the conversion, and gives the guess back as text.
 */
#include "codepage/cp_api.h"

#include "codepage/convert.h"
#include "text/convert.h"

namespace codepage::api {

std::optional<text::Text> X2Y(std::string_view s, std::string_view from, std::string_view to) {
  int f = text::TextToByte(from), t = text::TextToByte(to);
  // Checked before converting: 0 and 12 would make the same table key as 1 and 2.
  if (!IsCodepage(f) || !IsCodepage(t)) return std::nullopt;
  return ConvertCodepage(s, f, t);
}

text::Text DetermineCodepage(std::string_view s) { return text::IntToText(DetectCodepage(s)); }

}  // namespace codepage::api
