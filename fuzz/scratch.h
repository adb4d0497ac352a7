// A private scratch folder for the fuzz targets: every file they open or
// write lives there, whatever the input says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input.h"
#include "rexx/exports.h"

namespace fuzz {

// Made once per process; the process works inside it.
const std::string& ScratchDir();
void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);

struct Outcome {
  APIRET rc;
  std::string text;
};
using Export = APIRET (*)(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING);
// Calls an export with arguments that have no terminator behind them.
Outcome Call(Export fn, const std::vector<std::string>& args, std::size_t capacity = 256);

}  // namespace fuzz
