// Registration of the library's functions with the interpreter.
#pragma once

#include <array>

namespace rexx {

struct Export;
const std::array<Export, 35>& ExportTable();

// Registers every export but sntLoadFuncs itself, in table order, under the
// module name "SONOTAG". The interpreter's answers are not looked at: a name
// registered already stays registered.
void RegisterFunctions();

}  // namespace rexx
