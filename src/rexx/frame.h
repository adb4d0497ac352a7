// The call frame every export shares: empty the result, check the argument
// count, read the arguments as bounded text, run one operation, write the
// result. An export is its count rule and its operation, nothing more.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rexx/handles.h"
#include "rexx/saa.h"
#include "text/convert.h"
#include "text/text.h"

namespace rexx {

enum class ReturnCode : std::uint32_t { kDone = 0, kIncorrectCall = 40 };

struct ArgCount {
  std::uint32_t min;
  std::uint32_t max;
  static constexpr ArgCount Exactly(std::uint32_t n) { return {n, n}; }
  static constexpr ArgCount AtLeast(std::uint32_t n) { return {n, 0xFFFFFFFFu}; }
  constexpr bool Accepts(std::uint64_t n) const { return n >= min && n <= max; }
};

// How an export takes its texts. The original functions see arguments cut
// at a zero byte and at 255 bytes and give results of at most 255 bytes;
// the extensions take and give texts whole.
enum class Texts : std::uint8_t { kBounded, kWhole };

// What an operation sees of a call.
class Frame {
 public:
  // No export reads more arguments than this; further ones are never touched.
  static constexpr std::size_t kMaxReadArgs = 3;

  Frame(std::size_t count, PRXSTRING argv, Texts texts = Texts::kBounded);

  // Argument i (from 0). Bounded: its bytes up to the first zero byte, at
  // most 255 and never past its length; whole: all its bytes by its length.
  // An omitted argument reads as empty text. The view points into the
  // interpreter's argument and lives as long as the call.
  std::string_view Arg(std::size_t i) const { return i < read_ ? args_[i] : std::string_view(); }
  // Whether argument i was given (an omitted one has no text at all).
  bool HasArg(std::size_t i) const { return i < read_ && given_[i]; }
  // Every argument given, whole, for an export that takes any number of
  // texts (cpDetect): the omitted ones left out.
  std::vector<std::string_view> AllWhole() const;
  // How many arguments the call has, omitted ones included.
  std::size_t count() const { return count_; }
  // The same as a Text, zero-terminated for the platform.
  text::Text ArgText(std::size_t i) const { return text::Text::CutFrom(Arg(i)); }

  // The live object of kind T that argument i names, or null.
  template <class T>
  std::shared_ptr<T> Object(std::size_t i = 0) const {
    return FindHandle<T>(text::TextToInt(Arg(i)));
  }

  void SetResult(std::string_view s) {
    result_ = text::Text::CutFrom(s);
    has_result_ = true;
  }
  void SetResult(const text::Text& t) { SetResult(t.view()); }
  // A result of any length, for the extensions.
  void SetLongResult(std::string s) {
    long_result_ = std::move(s);
    has_long_result_ = true;
  }
  bool has_result() const { return has_result_ || has_long_result_; }
  std::string_view result() const { return has_long_result_ ? std::string_view(long_result_) : result_.view(); }

 private:
  std::array<std::string_view, kMaxReadArgs> args_;
  std::array<bool, kMaxReadArgs> given_{};
  std::size_t read_ = 0;
  std::size_t count_ = 0;
  PRXSTRING argv_ = nullptr;
  text::Text result_;
  bool has_result_ = false;
  std::string long_result_;
  bool has_long_result_ = false;
};

using Operation = ReturnCode (*)(Frame&);

struct Export {
  const char* name;
  ArgCount count;
  Operation op;
  Texts texts = Texts::kBounded;
};

// Runs one call of `e`. Writes the result into the interpreter's buffer when
// it holds the text and its zero byte, else into a buffer from
// RexxAllocateMemory; never beyond either. Never throws.
APIRET RunFrame(const Export& e, ULONG argc, PRXSTRING argv, PRXSTRING result) noexcept;

// The same call with the result as text (empty when the export gives
// none), for interpreters that take results as their own objects.
ReturnCode RunFrameInto(const Export& e, ULONG argc, PRXSTRING argv, std::string& result) noexcept;

}  // namespace rexx
