// What the cp functions do once the call frame has checked the call.
#pragma once

#include <optional>
#include <string_view>

#include "text/text.h"

namespace codepage::api {

// Empty when either codepage number, read as a byte, is not 1, 2 or 3.
std::optional<text::Text> X2Y(std::string_view s, std::string_view from, std::string_view to);
text::Text DetermineCodepage(std::string_view s);

}  // namespace codepage::api
