// A trivial external function for the call-cost comparison: returns its
// first argument's length, with no frame, table or handle of any kind.
#define INCL_RXFUNC
#include <rexxsaa.h>

#include <cstdio>

extern "C" __attribute__((visibility("default"))) APIRET APIENTRY bnchNop(PCSZ, ULONG argc, PRXSTRING argv,
                                                                           PCSZ, PRXSTRING result) {
  result->strlength = static_cast<ULONG>(std::snprintf(result->strptr, 16, "%lu", argc > 0 ? argv[0].strlength : 0UL));
  return 0;
}
