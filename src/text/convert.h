// Numbers cross every boundary of the library as decimal text. These
// conversions are total: text that is not a number reads as 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace text {

// Shortest decimal form: "0", "-1", "-2147483648".
Text IntToText(std::int64_t n);

// Leading spaces, an optional sign, then decimal digits or "$" and at most
// eight significant hexadecimal digits. Anything else, or a decimal magnitude
// above 2147483647, gives 0.
std::int32_t TextToInt(std::string_view s);

// Low 8 bits of TextToInt: "256" gives 0, "-1" gives 255.
std::uint8_t TextToByte(std::string_view s);

// The library's yes and no: "1" and "2", never "0".
inline Text TruthText(bool yes) { return Text::CutFrom(yes ? "1" : "2"); }

}  // namespace text
