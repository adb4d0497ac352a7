// Trivial external functions for the cost comparisons, with no frame, table
// or handle of any kind. bnchNop returns its first argument's length.
#define INCL_RXFUNC
#define INCL_RXSHV
#include <rexxsaa.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "least_reader.h"

extern "C" __attribute__((visibility("default"))) APIRET APIENTRY bnchNop(PCSZ, ULONG argc, PRXSTRING argv,
                                                                           PCSZ, PRXSTRING result) {
  result->strlength = static_cast<ULONG>(std::snprintf(result->strptr, 16, "%lu", argc > 0 ? argv[0].strlength : 0UL));
  return 0;
}

// The least any reader of mpgReadInfo's interface can cost a file under the
// interpreter: the floor program's system calls and the same 32 variables
// set in one variable-pool request. Nothing is parsed.
// bnchInfoBound(FILE, STEM [, N]) sets the first N variables only (all by
// default), to tell the pool's share.
extern "C" __attribute__((visibility("default"))) APIRET APIENTRY bnchInfoBound(PCSZ, ULONG argc, PRXSTRING argv,
                                                                                 PCSZ, PRXSTRING result) {
  using namespace least_reader;
  if (argc != 2 && argc != 3) return 40;
  std::size_t count = kCount;
  if (argc == 3) count = std::min<std::size_t>(kCount, std::strtoul(std::string(argv[2].strptr, argv[2].strlength).c_str(), nullptr, 10));
  if (!ReadLikeTheFloor(std::string(argv[0].strptr, argv[0].strlength).c_str())) return 40;
  const std::string stem = StemPrefix(std::string(argv[1].strptr, argv[1].strlength));
  char names[kCount][40];
  SHVBLOCK blocks[kCount] = {};
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t n = static_cast<std::size_t>(std::snprintf(names[i], sizeof names[i], "%s%s", stem.c_str(), kVars[i].tail));
    SHVBLOCK& b = blocks[i];
    b.shvnext = i + 1 < count ? &blocks[i + 1] : nullptr;
    b.shvname.strptr = names[i];
    b.shvname.strlength = n;
    b.shvnamelen = n;
    b.shvvalue.strptr = const_cast<char*>(kVars[i].value);
    b.shvvalue.strlength = std::strlen(kVars[i].value);
    b.shvvaluelen = b.shvvalue.strlength;
    b.shvcode = RXSHV_SET;
  }
  if (count > 0) RexxVariablePool(blocks);
  result->strlength = static_cast<ULONG>(std::snprintf(result->strptr, 16, "0"));
  return 0;
}
