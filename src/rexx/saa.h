// The interpreter's own SAA declarations. The library links no interpreter:
// these calls are resolved from whichever interpreter loads it.
#pragma once

#define INCL_RXFUNC
#define INCL_RXSHV
#include <rexxsaa.h>
