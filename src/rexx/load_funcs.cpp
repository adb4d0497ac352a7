#include "rexx/load_funcs.h"

#include "rexx/frame.h"

namespace rexx {

void RegisterFunctions() {
  const auto& table = ExportTable();
  for (std::size_t i = 1; i < table.size(); ++i) RexxRegisterFunctionDll(table[i].name, "SONOTAG", table[i].name);
}

}  // namespace rexx
