// Calling the exports from an interpreter's own native interface instead of
// the SAA one: arguments as views, the result as text, and the caller's
// variables through the interpreter's own calls. Free of the SAA types, so
// that code built against another interpreter's headers can include it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace rexx {

// One argument: its bytes, or data null for an omitted one.
struct ArgView {
  const char* data = nullptr;
  std::size_t size = 0;
};

// The caller's variables, as the exports ask for them: names are upper
// case, a stem's name and a tail taken as it is ("S.PICTURE.1.TYPE").
class VariableHost {
 public:
  virtual ~VariableHost() = default;
  // False when the name is no variable's.
  virtual bool Set(std::string_view name, std::string_view value) = 0;
  // The value, or nothing when the variable has none; false when the name
  // is no variable's.
  virtual bool Fetch(std::string_view name, std::optional<std::string>& value) = 0;
  // Many variables under one stem ("S."): each a tail taken as it is and
  // its value, as one Set of stem + tail each (which this does unless a
  // host has a quicker way); false when any name is no variable's.
  using Assignment = std::pair<std::string_view, std::string_view>;
  virtual bool SetUnder(std::string_view stem, std::span<const Assignment> vars) {
    bool ok = true;
    std::string name;
    for (const Assignment& a : vars) {
      name.assign(stem).append(a.first);
      ok = Set(name, a.second) && ok;
    }
    return ok;
  }
};

std::size_t ExportCount();
const char* ExportName(std::size_t index);
// How export `index` takes its arguments: at most `max` of them (or any
// number when `any`), cut at a zero byte (`bounded`) or whole.
struct ExportShape {
  std::size_t max = 0;
  bool any = false;
  bool bounded = true;
};
ExportShape ShapeOf(std::size_t index);
// No export with a fixed count takes more arguments than this.
inline constexpr std::size_t kMaxFixedArgs = 3;

// Runs export `index` as its SAA entry point would, with `variables`
// standing for the variable pool during the call. Answers 0, or 40 for an
// incorrect call (the result then empty). Never throws.
int CallExport(std::size_t index, std::span<const ArgView> args, VariableHost& variables, std::string& result) noexcept;

// The above as the ooRexx package library (a library of its own, built
// with this one) finds it in this library.
struct PackageApi {
  std::size_t size = sizeof(PackageApi);  // a library built apart from this one is refused
  std::size_t (*export_count)();
  const char* (*export_name)(std::size_t);
  ExportShape (*shape_of)(std::size_t);
  int (*call_export)(std::size_t, std::span<const ArgView>, VariableHost&, std::string&) noexcept;
};

}  // namespace rexx

extern "C" const rexx::PackageApi* sntPackageApi();
