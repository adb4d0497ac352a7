// Calls an export the way an interpreter does: RXSTRING arguments and a
// result buffer whose length on entry is its capacity.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "rexx/exports.h"

namespace rexx_test {

using Export = APIRET (*)(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING);

struct Result {
  APIRET rc;
  std::string text;
};

// Arguments are copied into buffers without a terminator.
inline Result Call(Export fn, const std::vector<std::string>& args, std::size_t capacity = 256) {
  std::vector<std::vector<char>> storage;
  std::vector<RXSTRING> argv(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    storage.emplace_back(args[i].begin(), args[i].end());
    argv[i].strptr = storage.back().empty() ? const_cast<char*>("") : storage.back().data();
    argv[i].strlength = args[i].size();
  }
  std::vector<char> buffer(capacity + 1, '#');  // one guard byte
  RXSTRING result{capacity, buffer.data()};
  APIRET rc = fn("name", static_cast<ULONG>(args.size()), argv.data(), "SESSION", &result);
  return {rc, std::string(result.strptr, result.strlength)};
}

}  // namespace rexx_test
