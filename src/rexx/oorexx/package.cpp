// The library as an ooRexx package, a library of its own beside it
// (libsonotag_oorexx.so, which calls into libsonotag.so): every export a
// routine of ooRexx's own kind, found by `::routine ... external "LIBRARY
// sonotag_oorexx NAME"` as sonotag.cls declares them. Apart, because
// ooRexx makes the routines of a package library known to every program
// that loads it, RxFuncAdd's too: libsonotag.so stays a plain SAA library. Such a routine runs inside the
// interpreter: no request to the registration daemon, no leaving and
// re-entering the interpreter for each call and each variable pool request
// as the SAA entry points do, and the caller's variables set as objects.
// Every call runs the same export table, frame and operations as the SAA
// entry points, so both give the same answers.
#include <oorexxapi.h>
#include <oorexxerrors.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "rexx/host.h"

namespace {

// The export table and its calls, in libsonotag.so.
const rexx::PackageApi& Api() {
  static const rexx::PackageApi* const api = sntPackageApi();
  return *api;
}

// A name as ooRexx's context calls take it: zero-terminated.
class CName {
 public:
  const char* Of(std::string_view s) {
    buffer_.assign(s.data(), s.size());
    return buffer_.c_str();
  }

 private:
  std::string buffer_;
};

// Whether `s` is a symbol that names a variable: no constant (a digit or a
// dot first), only the characters of a symbol.
bool VariableSymbol(std::string_view s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9') || s[0] == '.') return false;
  for (char c : s) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '!' || c == '?';
    if (!ok) return false;
  }
  return true;
}

// ooRexx's variable pool refuses longer names; its context calls take them.
constexpr std::size_t kMaxName = 250;

// The caller's variables through the call context, as the SAA variable
// pool's direct requests take them: the stem part of a name up to its first
// dot, the rest a tail taken as it is. The stem last used is kept: a call
// sets many variables of one stem.
class ContextVariables final : public rexx::VariableHost {
 public:
  explicit ContextVariables(RexxCallContext* c) : c_(c) {}

  bool Set(std::string_view name, std::string_view value) override {
    if (name.size() > kMaxName) return false;
    const std::size_t dot = name.find('.');
    if (!VariableSymbol(name.substr(0, dot == std::string_view::npos ? name.size() : dot + 1))) return false;
    RexxObjectPtr v = StringOf(value);
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
      c_->SetContextVariable(name_.Of(name), v);
      stem_ = NULLOBJECT;  // a stem assigned anew is another object
      return true;
    }
    RexxStemObject stem = Stem(name.substr(0, dot + 1), true);
    if (stem == NULLOBJECT) return false;
    c_->SetStemElement(stem, tail_.Of(name.substr(dot + 1)), v);
    return true;
  }

  // The stem looked up and checked once for all the variables, each tail
  // handed over from a buffer on the stack. A stem with a dot inside, an
  // empty tail or an over-long name go one variable at a time.
  bool SetUnder(std::string_view stem, std::span<const Assignment> vars) override {
    const std::size_t dot = stem.find('.');
    const bool simple = dot != std::string_view::npos && dot + 1 == stem.size() &&
                        std::all_of(vars.begin(), vars.end(), [&](const Assignment& a) {
                          return !a.first.empty() && stem.size() + a.first.size() <= kMaxName;
                        });
    if (!simple) return VariableHost::SetUnder(stem, vars);
    if (vars.empty()) return true;
    if (!VariableSymbol(stem)) return false;
    RexxStemObject object = Stem(stem, true);
    if (object == NULLOBJECT) return false;
    char tail[kMaxName + 1];
    for (const Assignment& a : vars) {
      std::memcpy(tail, a.first.data(), a.first.size());
      tail[a.first.size()] = '\0';
      c_->SetStemElement(object, tail, StringOf(a.second));
    }
    return true;
  }

  bool Fetch(std::string_view name, std::optional<std::string>& value) override {
    value.reset();
    if (name.size() > kMaxName) return false;
    const std::size_t dot = name.find('.');
    if (!VariableSymbol(name.substr(0, dot == std::string_view::npos ? name.size() : dot + 1))) return false;
    RexxObjectPtr v = NULLOBJECT;
    if (dot == std::string_view::npos || dot + 1 == name.size()) {
      v = c_->GetContextVariable(name_.Of(name));
    } else if (RexxStemObject stem = Stem(name.substr(0, dot + 1), false); stem != NULLOBJECT) {
      v = c_->GetStemElement(stem, tail_.Of(name.substr(dot + 1)));
    }
    if (v == NULLOBJECT) return true;
    RexxStringObject s = c_->ObjectToString(v);
    value.emplace(c_->StringData(s), c_->StringLength(s));
    return true;
  }

 private:
  // The stem variable `name` ("S."); made when `make` and it has none.
  RexxStemObject Stem(std::string_view name, bool make) {
    if (stem_ != NULLOBJECT && name == stem_name_) return stem_;
    const char* n = name_.Of(name);
    RexxObjectPtr v = c_->GetContextVariable(n);
    RexxStemObject stem = NULLOBJECT;
    if (v != NULLOBJECT && c_->IsStem(v)) {
      stem = reinterpret_cast<RexxStemObject>(v);
    } else if (make) {
      stem = c_->NewStem(n);
      c_->SetContextVariable(n, stem);
    }
    if (stem != NULLOBJECT) {
      stem_ = stem;
      stem_name_.assign(name);
    }
    return stem;
  }

  // A string object for `value`. Strings are immutable, so the short values
  // a call sets again and again (empty fields, "1", "2") share one object
  // each: every string made is a call into the interpreter.
  RexxObjectPtr StringOf(std::string_view value) {
    if (value.size() > kShort) return c_->NewString(value.data(), value.size());
    for (std::size_t i = 0; i < shorts_; ++i)
      if (short_[i].value == value) return short_[i].object;
    RexxObjectPtr o = c_->NewString(value.data(), value.size());
    if (shorts_ < short_.size()) short_[shorts_++] = {std::string(value), o};
    return o;
  }

  static constexpr std::size_t kShort = 8;
  struct Short {
    std::string value;  // at most kShort bytes: never allocates
    RexxObjectPtr object = NULLOBJECT;
  };
  std::array<Short, 8> short_;
  std::size_t shorts_ = 0;

  RexxCallContext* c_;
  CName name_, tail_;
  RexxStemObject stem_ = NULLOBJECT;
  std::string stem_name_;
};

// One call of export `index` with its arguments as the SAA entry point
// would see them (an omitted one has no text): the result as a string, an
// incorrect call raised as ooRexx raises one of an external routine.
RexxObjectPtr Run(std::size_t index, RexxCallContext* c, std::span<const rexx::ArgView> args) {
  ContextVariables variables(c);
  thread_local std::string result;
  if (Api().call_export(index, args, variables, result) != 0) {
    std::string name = Api().export_name(index);
    for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    c->RaiseException1(Rexx_Error_Incorrect_call_external, c->String(name.c_str()));
    return NULLOBJECT;
  }
  return c->NewString(result.data(), result.size());
}

// The routine for export I, in the form of ooRexx's typed routines: asked
// with no arguments, it answers its signature. Each interpreter call into
// the context costs about as much as the whole call otherwise, so the
// arguments come as the interpreter has them at hand: zero-terminated
// strings for the exports that cut their arguments at a zero byte anyway,
// string objects for those that take them whole, the argument array only
// for the exports that take any number. ooRexx counts the arguments up to
// the last one given, so that is the count here too.
//
// More arguments than a routine declares are ooRexx's error 88, where the
// SAA entry points answer error 40 for a wrong count: each routine declares
// kDeclared (ooRexx takes at most 15), and the export's frame refuses a
// count it does not take.
constexpr std::size_t kDeclared = 15;
static_assert(kDeclared >= rexx::kMaxFixedArgs);

template <std::size_t I>
uint16_t* RexxEntry Routine(RexxCallContext* c, ValueDescriptor* arguments) {
  static const rexx::ExportShape shape = Api().shape_of(I);
  static uint16_t types[2 + kDeclared] = {};
  if (arguments == nullptr) {
    types[0] = REXX_VALUE_RexxObjectPtr;
    std::size_t n = 1;
    if (shape.any) types[n++] = REXX_VALUE_ARGLIST;
    for (std::size_t i = 0; !shape.any && i < kDeclared; ++i)
      types[n++] = shape.bounded ? REXX_VALUE_OPTIONAL_CSTRING : REXX_VALUE_OPTIONAL_RexxStringObject;
    types[n] = REXX_ARGUMENT_TERMINATOR;
    return types;
  }
  std::array<rexx::ArgView, rexx::kMaxFixedArgs> few{};
  std::vector<rexx::ArgView> many;
  std::span<const rexx::ArgView> args;
  if (shape.any) {
    RexxArrayObject all = arguments[1].value.value_ARGLIST;
    many.resize(c->ArraySize(all));
    for (std::size_t i = 0; i < many.size(); ++i) {
      RexxObjectPtr o = c->ArrayAt(all, i + 1);
      if (o == NULLOBJECT) continue;
      RexxStringObject s = c->ObjectToString(o);
      many[i] = {c->StringData(s), c->StringLength(s)};
    }
    args = many;
  } else {
    // Past the export's own arguments only the count matters: the frame
    // refuses it.
    std::size_t count = 0;
    for (std::size_t i = shape.max; i < kDeclared; ++i)
      if (arguments[i + 1].flags & ARGUMENT_EXISTS) count = i + 1;
    if (count > shape.max) {
      arguments[0].value.value_RexxObjectPtr = Run(I, c, std::span<const rexx::ArgView>(std::vector<rexx::ArgView>(count)));
      return nullptr;
    }
    for (std::size_t i = 0; i < shape.max; ++i) {
      const ValueDescriptor& a = arguments[i + 1];
      if ((a.flags & ARGUMENT_EXISTS) == 0) continue;
      if (shape.bounded) {
        few[i] = {a.value.value_CSTRING, std::strlen(a.value.value_CSTRING)};
      } else {
        RexxStringObject s = a.value.value_RexxStringObject;
        few[i] = {c->StringData(s), c->StringLength(s)};
      }
      count = i + 1;
    }
    args = std::span<const rexx::ArgView>(few.data(), count);
  }
  arguments[0].value.value_RexxObjectPtr = Run(I, c, args);
  return nullptr;
}

constexpr std::size_t kMaxRoutines = 64;
using Entry = uint16_t* (RexxEntry*)(RexxCallContext*, ValueDescriptor*);

template <std::size_t... I>
constexpr std::array<Entry, sizeof...(I)> Entries(std::index_sequence<I...>) {
  return {&Routine<I>...};
}
constexpr std::array<Entry, kMaxRoutines> kEntries = Entries(std::make_index_sequence<kMaxRoutines>());

RexxRoutineEntry routines[kMaxRoutines + 1];
RexxPackageEntry package = {STANDARD_PACKAGE_HEADER REXX_INTERPRETER_5_0_0,
                            "sonotag", "1.0", nullptr, nullptr, routines, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) RexxPackageEntry* RexxEntry RexxGetPackage() {
  // The table from the exports, once; the last row stays zero, the end.
  if (sntPackageApi()->size != sizeof(rexx::PackageApi)) return nullptr;  // another build's libsonotag.so
  if (routines[0].name == nullptr) {
    const std::size_t n = std::min(Api().export_count(), kMaxRoutines);
    for (std::size_t i = 0; i < n; ++i)
      routines[i] = {ROUTINE_TYPED_STYLE, 0, Api().export_name(i), reinterpret_cast<void*>(kEntries[i]), 0, 0};
  }
  return &package;
}
