/*
 * Answers the interpreter's calls from one static State, which tests fill beforehand and inspect
 * afterwards. Registrations and allocations are recorded, and variables live in a map. The State
 * outlasts a single test, so Reset has to run between tests that must not see each other's data.
 */
#include "support/saa_fake.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rexx/saa.h"

namespace saa_fake {

State& state() {
  static State s;
  return s;
}

void Reset() {
  // Must precede the assignment, which drops the pointers. A caller must not free these blocks
  // itself, or they would be freed twice here.
  for (void* p : state().allocations) std::free(p);
  state() = State{};
}

}  // namespace saa_fake

extern "C" {

APIRET APIENTRY RexxRegisterFunctionDll(PCSZ function, PCSZ module, PCSZ entry) {
  saa_fake::state().registrations.push_back({function, module, entry});
  return 0;
}

// A chain of requests, as the interpreter serves it: each block gets its
// own return field, and the call returns all of them or-ed together.
APIRET APIENTRY RexxVariablePool(PSHVBLOCK chain) {
  APIRET all = 0;
  for (PSHVBLOCK block = chain; block != nullptr; block = block->shvnext) {
    std::string name(block->shvname.strptr, block->shvname.strlength);
    auto& variables = saa_fake::state().variables;
    // Tested first, so a refused name fails for a fetch and a set alike.
    if (saa_fake::state().refused_names.count(name) != 0) {
      block->shvret = RXSHV_BADN;
    } else if (block->shvcode == RXSHV_FETCH) {
      auto it = variables.find(name);
      if (it == variables.end()) {
        block->shvret = RXSHV_NEWV;
      } else {
        // A 10-byte value and a shvvaluelen of 8 give 8 bytes, length 8 and RXSHV_TRUNC.
        std::size_t n = std::min<std::size_t>(it->second.size(), block->shvvaluelen);
        std::memcpy(block->shvvalue.strptr, it->second.data(), n);
        block->shvvalue.strlength = n;
        block->shvret = n < it->second.size() ? RXSHV_TRUNC : RXSHV_OK;
      }
    } else {
      // Looked up before the assignment, which would create the name. RXSHV_NEWV on a set reports
      // a new variable, not a failure.
      bool is_new = variables.count(name) == 0;
      variables[name] = std::string(block->shvvalue.strptr, block->shvvalue.strlength);
      block->shvret = is_new ? RXSHV_NEWV : RXSHV_OK;
    }
    all |= block->shvret;
  }
  return all;
}

PVOID APIENTRY RexxAllocateMemory(ULONG size) {
  if (saa_fake::state().fail_allocation) return nullptr;
  void* p = std::malloc(size);
  saa_fake::state().allocations.push_back(p);
  return p;
}

}
