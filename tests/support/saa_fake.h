// A stand-in for the interpreter's SAA calls, so that the call frame and the
// exports run in unit tests exactly as the interpreter would call them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace saa_fake {

struct Registration {
  std::string function, module, entry;
};

struct State {
  std::vector<Registration> registrations;
  std::map<std::string, std::string> variables;
  std::set<std::string> refused_names;  // RexxVariablePool answers 8 for these
  std::vector<void*> allocations;
  bool fail_allocation = false;
};

State& state();
void Reset();

}  // namespace saa_fake
