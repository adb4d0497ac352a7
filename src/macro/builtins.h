// The fifteen built-in @-functions. Each reads its arguments from the line
// it is given (word 1 is its own name), works on the store only through the
// engine's operations, and produces no text of its own.
#pragma once

#include <array>
#include <string_view>

#include "macro/engine.h"

namespace macro {

struct Builtin {
  std::string_view name;
  FunctionHandler handler;
};

// In the order a new engine registers them.
extern const std::array<Builtin, 15> kBuiltins;

}  // namespace macro
