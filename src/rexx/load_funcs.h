// Registration of the library's functions with the interpreter.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rexx {

struct Export;
// The original 35 exports in their fixed order, then the extensions.
std::span<const Export> ExportTable();

// The module name an interpreter needs to load the library file at `path`:
// "/usr/lib/libsonotag.so" gives "sonotag", "libsnt2.so" gives "snt2"; a
// file not named lib<name>.so... gives "sonotag".
std::string ModuleNameFromPath(std::string_view path);

// ModuleNameFromPath of the file this library was loaded from.
std::string LoadedModuleName();

// The ooRexx package that declares every export as a routine of its own:
// a program that requires it calls the library directly, where a function
// registered with RxFuncAdd costs a request to ooRexx's registration daemon
// each call. kNative names the routines of the library's ooRexx package,
// a library of its own (`external "LIBRARY module_oorexx NAME"`: ooRexx
// makes the routines of a package library known to every program that
// loads it, for RxFuncAdd too, and finds a registered function of such a
// library among its routines alone; in a library apart, a program that
// registered sntLoadFuncs finds the other functions only once it called
// it, as under every interpreter), kSaa the SAA entry points (`external
// "REGISTERED module NAME"`, where the package library was not built).
// Made from the export table, so that it lists exactly the exports.
enum class PackageForm { kNative, kSaa };
std::string OoRexxPackage(std::string_view module, PackageForm form);

// Registers every export but sntLoadFuncs itself, in table order, under the
// module name of the loaded file. The interpreter's answers are not looked
// at: a name registered already stays registered.
void RegisterFunctions();

}  // namespace rexx
