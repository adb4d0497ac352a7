#include "support/saa_fake.h"

#include <cstdlib>

#include "rexx/saa.h"

namespace saa_fake {

State& state() {
  static State s;
  return s;
}

void Reset() {
  for (void* p : state().allocations) std::free(p);
  state() = State{};
}

}  // namespace saa_fake

extern "C" {

APIRET APIENTRY RexxRegisterFunctionDll(PCSZ function, PCSZ module, PCSZ entry) {
  saa_fake::state().registrations.push_back({function, module, entry});
  return 0;
}

APIRET APIENTRY RexxVariablePool(PSHVBLOCK block) {
  std::string name(block->shvname.strptr, block->shvname.strlength);
  if (saa_fake::state().refused_names.count(name) != 0) {
    block->shvret = RXSHV_BADN;
    return RXSHV_BADN;
  }
  bool is_new = saa_fake::state().variables.count(name) == 0;
  saa_fake::state().variables[name] = std::string(block->shvvalue.strptr, block->shvvalue.strlength);
  block->shvret = is_new ? RXSHV_NEWV : RXSHV_OK;
  return block->shvret;
}

PVOID APIENTRY RexxAllocateMemory(ULONG size) {
  if (saa_fake::state().fail_allocation) return nullptr;
  void* p = std::malloc(size);
  saa_fake::state().allocations.push_back(p);
  return p;
}

}
