#include "rexx/load_funcs.h"

#include <dlfcn.h>

#include <string>
#include <string_view>

#include "rexx/frame.h"

namespace rexx {

std::string ModuleNameFromPath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (file.size() <= 3 || file.substr(0, 3) != "lib") return "sonotag";
  file.remove_prefix(3);
  // "libsonotag.so", "libsonotag.so.1": the module name ends at the first ".so".
  std::size_t so = file.find(".so");
  if (so == 0 || so == std::string_view::npos) return "sonotag";
  return std::string(file.substr(0, so));
}

std::string LoadedModuleName() {
  Dl_info info{};
  // Any function of our own names the file the loader took us from.
  if (dladdr(reinterpret_cast<void*>(&RegisterFunctions), &info) == 0 || info.dli_fname == nullptr)
    return "sonotag";
  return ModuleNameFromPath(info.dli_fname);
}

std::string OoRexxPackage(std::string_view module, PackageForm form) {
  const bool native = form == PackageForm::kNative;
  std::string out =
      "/* sonotag.cls: the sonotag library's functions for ooRexx, each declared\n"
      "   as a routine, so that a program calls them directly:\n"
      "       ::requires 'sonotag.cls'\n"
      "   Functions registered with RxFuncAdd work too, but ooRexx asks its\n"
      "   registration daemon at every call of those, which costs some tens of\n"
      "   microseconds a call.";
  out += native ? " These are the library's own ooRexx routines, which\n"
                  "   run inside the interpreter and set variables as its objects."
                : " These reach the library's SAA entry points (a\n"
                  "   library built without ooRexx's headers has no routines of its own).";
  out +=
      "\n   Made from the library's export table, which a test keeps it equal to;\n"
      "   not to be edited. */\n";
  for (const Export& e : ExportTable()) {
    out += "::routine ";
    out += e.name;
    out += native ? " public external \"LIBRARY " : " public external \"REGISTERED ";
    out += module;
    if (native) out += "_oorexx";
    out += " ";
    out += e.name;
    out += "\"\n";
  }
  return out;
}

void RegisterFunctions() {
  // ooRexx opens "lib<module>.so" exactly as the registration spells it, so
  // the module is named as the file we were loaded from, case and all.
  const std::string module = LoadedModuleName();
  const auto& table = ExportTable();
  for (std::size_t i = 1; i < table.size(); ++i)
    RexxRegisterFunctionDll(table[i].name, module.c_str(), table[i].name);
}

}  // namespace rexx
