// ReplaceAllUpper as a caller without upper-cased copies uses it: the form
// the tests compare with the literal reference.
#pragma once

#include "text/case.h"
#include "text/routines.h"

namespace testing_support {

inline bool ReplaceAllNoCase(text::Text& t, std::string_view find, std::string_view replacement) {
  text::Text upper_find = text::UpperText(find);
  text::Text upper_t = text::UpperText(t.view());
  return text::ReplaceAllUpper(t, upper_t, upper_find.view(), replacement);
}

}  // namespace testing_support
