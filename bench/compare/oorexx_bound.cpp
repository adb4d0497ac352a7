// The least any reader of mpgReadInfo's interface can cost a file under
// ooRexx through its native API: the floor program's system calls and the
// same 32 stem variables set through the call context, nothing parsed. As
// an ooRexx package (`::requires 'bnch_oorexx' LIBRARY`):
//   bnchOoBound(FILE, STEM, N, HOW): the first N variables set; HOW "new"
//   makes a string object for each different value as a reader must (equal
//   values share one, as the library's routines do), "shared" gives every
//   variable one object (the stem calls alone).
#include <oorexxapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "least_reader.h"

namespace {

using namespace least_reader;

RexxRoutine4(int, bnchOoBound, CSTRING, file, CSTRING, stem_name, size_t, n, CSTRING, how) {
  if (!ReadLikeTheFloor(file)) return 4;
  const std::string name = StemPrefix(stem_name);
  RexxObjectPtr v = context->GetContextVariable(name.c_str());
  RexxStemObject stem;
  if (v != NULLOBJECT && context->IsStem(v)) {
    stem = reinterpret_cast<RexxStemObject>(v);
  } else {
    stem = context->NewStem(name.c_str());
    context->SetContextVariable(name.c_str(), stem);
  }
  const bool shared = std::strcmp(how, "shared") == 0;
  RexxObjectPtr objects[kCount] = {};
  for (std::size_t i = 0; i < std::min(n, kCount); ++i) {
    std::size_t first = 0;  // the first variable with this value
    while (!shared && std::strcmp(kVars[first].value, kVars[i].value) != 0) ++first;
    if (objects[first] == NULLOBJECT) objects[first] = context->NewStringFromAsciiz(shared ? "x" : kVars[i].value);
    context->SetStemElement(stem, kVars[i].tail, objects[first]);
  }
  return 0;
}

RexxRoutineEntry routines[] = {REXX_TYPED_ROUTINE(bnchOoBound, bnchOoBound), REXX_LAST_ROUTINE()};
RexxPackageEntry package = {STANDARD_PACKAGE_HEADER REXX_INTERPRETER_5_0_0, "bnch_oorexx", "1.0", nullptr, nullptr,
                            routines, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) RexxPackageEntry* RexxEntry RexxGetPackage() { return &package; }
