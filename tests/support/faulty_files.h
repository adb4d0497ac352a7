// A stand-in for the operating system's file calls that makes the N-th
// call fail with a chosen errno, or move fewer bytes than asked, once or
// from then on. While an object lives, the library's file calls go through
// it; every call it does not fail is the real system call.
#pragma once

#include <errno.h>

#include <array>
#include <functional>
#include <optional>
#include <string>

namespace testing_support {

enum class FileCall {
  kOpen, kClose, kFstat, kStat, kPread, kPwrite, kFtruncate, kFsync, kFchmod, kFchown, kRename, kUnlink, kRealpath,
  kListxattr, kGetxattr, kSetxattr, kLock, kReadFolder, kCloneRange, kCount
};
const char* CallName(FileCall call);

struct Fault {
  static constexpr int kShort = 0;  // as `error`: a short transfer instead of an error
  int at = 0;                       // the call that fails, counted from 1 after Arm; 0: none
  int error = EIO;
  // Transient: that one call fails. Persistent: every later call of the
  // same kind fails too, as a full disk or a dead device keeps failing.
  bool persistent = false;
  // A read or write that moves half of what it was asked, and then fails
  // with `error` at its next call of the same kind: a disk filling up in
  // the middle of a write. Only reads and writes are counted.
  bool partial = false;
};
std::string Describe(const Fault& fault);

class FaultyFiles {
 public:
  FaultyFiles();
  ~FaultyFiles();
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;

  // Starts counting; calls are counted from 1. In short-transfer mode only
  // reads and writes are counted, the only calls that can come up short.
  void Arm(const Fault& fault);
  // Stops failing; later calls are the system's.
  void Disarm();
  int calls() const { return calls_; }
  // The kind of call the fault struck first, if it did.
  std::optional<FileCall> struck() const { return struck_; }
  // Calls of each kind since the object was made, armed or not.
  int count(FileCall call) const { return counts_[static_cast<int>(call)]; }

  // Runs before every call with its kind and its number among calls of
  // that kind: tests change files there, as another program would.
  std::function<void(FileCall, int)> before;

  // Used by the table of calls: what the call about to run does.
  enum class Action { kPass, kShort, kFail };
  Action Enter(FileCall call);
  int error() const { return fault_.error; }

 private:
  Fault fault_;
  bool armed_ = false;
  bool failed_after_partial_ = false;
  int calls_ = 0;
  std::optional<FileCall> struck_;
  std::array<int, static_cast<int>(FileCall::kCount)> counts_{};
};

// Descriptors the process has open now.
int OpenDescriptors();

// The file calls a run of `work` makes, of every kind.
int CountFileCalls(const std::function<void()>& work);
// Runs `work` in a child process that is killed (SIGKILL) just before its
// `kill_at`-th file call: whether the kill landed (else the child ran to
// its end). The kill is placed through the table of calls, not by timing.
bool KilledBeforeCall(int kill_at, const std::function<void()>& work);

}  // namespace testing_support
