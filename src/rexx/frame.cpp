/*
 * Carries a call from raw RXSTRINGs to an operation and its answer back. RunFrame and RunFrameInto
 * both check the count, build a Frame, run the operation and turn an exception into code 40. They
 * differ in delivery: RunFrame fills the interpreter's RXSTRING through WriteResult, RunFrameInto
 * copies into a string.
 */
#include "rexx/frame.h"

#include <algorithm>
#include <cstring>

namespace rexx {

std::vector<std::string_view> Frame::AllWhole() const {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; argv_ != nullptr && i < count_; ++i)
    if (argv_[i].strptr != nullptr) out.emplace_back(argv_[i].strptr, argv_[i].strlength);
  return out;
}

Frame::Frame(std::size_t count, PRXSTRING argv, Texts texts) : count_(count), argv_(argv) {
  // With a null argv nothing is read, so Arg gives empty text and HasArg false, though count()
  // still reports the number passed.
  read_ = argv == nullptr ? 0 : std::min(count, kMaxReadArgs);
  for (std::size_t i = 0; i < read_; ++i) {
    const RXSTRING& a = argv[i];
    if (a.strptr == nullptr) continue;
    given_[i] = true;
    if (texts == Texts::kWhole) {
      args_[i] = std::string_view(a.strptr, a.strlength);
      continue;
    }
    // Interpreters promise no terminator: stop at the length as well.
    std::size_t n = std::min<std::size_t>(a.strlength, text::kMaxText);
    // The search covers only the n bytes already allowed, so it cannot run past the argument. A
    // 300-byte argument with a zero at offset 10 gives 10 bytes.
    const void* zero = std::memchr(a.strptr, '\0', n);
    if (zero != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(zero) - a.strptr);
    args_[i] = std::string_view(a.strptr, n);
  }
}

namespace {

APIRET Code(ReturnCode rc) { return static_cast<APIRET>(rc); }

bool WriteResult(std::string_view t, PRXSTRING result, std::size_t capacity) {
  std::size_t need = t.size() + 1;
  if (need > 0xFFFFFFFFu) return false;  // more than an RXSTRING can describe
  // The terminator needs room too: "abc" needs 4 bytes, so a capacity of 3 allocates and 4 reuses
  // the buffer.
  if (result->strptr == nullptr || capacity < need) {
    void* buffer = RexxAllocateMemory(static_cast<ULONG>(need));
    if (buffer == nullptr) return false;
    result->strptr = static_cast<char*>(buffer);
  }
  // An empty view may have a null data pointer, which memcpy must not be given.
  if (!t.empty()) std::memcpy(result->strptr, t.data(), t.size());
  result->strptr[t.size()] = '\0';
  result->strlength = t.size();
  return true;
}

}  // namespace

APIRET RunFrame(const Export& e, ULONG argc, PRXSTRING argv, PRXSTRING result) noexcept {
  if (result == nullptr) return Code(ReturnCode::kIncorrectCall);
  // On entry the length is the capacity of the interpreter's buffer.
  std::size_t capacity = result->strlength;
  // Cleared only after the capacity is saved, and before the first check that can fail, so a
  // rejected call leaves an empty length.
  result->strlength = 0;
  if (!e.count.Accepts(argc)) return Code(ReturnCode::kIncorrectCall);
  try {
    Frame frame(argc, argv, e.texts);
    ReturnCode rc = e.op(frame);
    if (rc != ReturnCode::kDone) return Code(rc);
    if (frame.has_result() && !WriteResult(frame.result(), result, capacity))
      return Code(ReturnCode::kIncorrectCall);
    return Code(ReturnCode::kDone);
  } catch (...) {
    // Out of memory in the middle of an operation: the interpreter must
    // survive it, so the call fails as an incorrect call.
    result->strlength = 0;
    return Code(ReturnCode::kIncorrectCall);
  }
}

ReturnCode RunFrameInto(const Export& e, ULONG argc, PRXSTRING argv, std::string& result) noexcept {
  result.clear();
  if (!e.count.Accepts(argc)) return ReturnCode::kIncorrectCall;
  try {
    Frame frame(argc, argv, e.texts);
    ReturnCode rc = e.op(frame);
    // Copied here because the view points into the frame, which ends with this block.
    if (rc == ReturnCode::kDone && frame.has_result()) result.assign(frame.result());
    return rc;
  } catch (...) {
    result.clear();
    return ReturnCode::kIncorrectCall;
  }
}

}  // namespace rexx
