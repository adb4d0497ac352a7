/*
 * Puts a table of file calls in front of the system's that can fail or shorten a chosen call. Each
 * entry asks the active FaultyFiles what to do through Enter, which counts the call, runs the hook
 * and matches the call against the armed fault; the entry then reports the chosen error or makes
 * the real call. The table finds its object through one global pointer, so a single FaultyFiles
 * may live at a time. The helpers at the end use the same counting to measure a piece of work or
 * to kill it at a given call.
 */
#include "support/faulty_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

#include "os/file_calls.h"

namespace testing_support {

namespace {

FaultyFiles* g_active = nullptr;

using Action = FaultyFiles::Action;

Action Next(FileCall call) { return g_active == nullptr ? Action::kPass : g_active->Enter(call); }
bool Fails(FileCall call) { return Next(call) == Action::kFail; }

int FailWith() {
  errno = g_active->error();
  return -1;
}

// Half, rounded down: 7 gives 3. A single byte stays whole, because a read that returns 0 would
// mean the end of the file.
std::size_t Shortened(std::size_t n) { return n > 1 ? n / 2 : n; }

// The entries are positional, so they must stand in the order of the fields of os::FileCalls.
const os::FileCalls kFaulty = {
    [](const char* path, int flags, mode_t mode) {
      return Fails(FileCall::kOpen) ? FailWith() : ::open(path, flags, mode);
    },
    [](int fd) {
      // Linux releases the descriptor whatever close reports.
      bool fails = Fails(FileCall::kClose);
      int r = ::close(fd);
      // FailWith runs after the real close, so the injected errno is the one the caller sees.
      return fails ? FailWith() : r;
    },
    [](int fd, struct stat* st) { return Fails(FileCall::kFstat) ? FailWith() : ::fstat(fd, st); },
    [](const char* path, struct stat* st) { return Fails(FileCall::kStat) ? FailWith() : ::stat(path, st); },
    [](int fd, void* buf, std::size_t n, off_t offset) -> ssize_t {
      Action a = Next(FileCall::kPread);
      if (a == Action::kFail) return FailWith();
      return ::pread(fd, buf, a == Action::kShort ? Shortened(n) : n, offset);
    },
    [](int fd, const void* buf, std::size_t n, off_t offset) -> ssize_t {
      Action a = Next(FileCall::kPwrite);
      if (a == Action::kFail) return FailWith();
      return ::pwrite(fd, buf, a == Action::kShort ? Shortened(n) : n, offset);
    },
    [](int fd, off_t size) { return Fails(FileCall::kFtruncate) ? FailWith() : ::ftruncate(fd, size); },
    [](int fd) { return Fails(FileCall::kFsync) ? FailWith() : ::fsync(fd); },
    [](int fd, mode_t mode) { return Fails(FileCall::kFchmod) ? FailWith() : ::fchmod(fd, mode); },
    [](int fd, uid_t uid, gid_t gid) { return Fails(FileCall::kFchown) ? FailWith() : ::fchown(fd, uid, gid); },
    [](const char* from, const char* to) { return Fails(FileCall::kRename) ? FailWith() : ::rename(from, to); },
    [](const char* path) { return Fails(FileCall::kUnlink) ? FailWith() : ::unlink(path); },
    [](const char* path, char* resolved) -> char* {
      if (!Fails(FileCall::kRealpath)) return ::realpath(path, resolved);
      FailWith();
      return nullptr;
    },
    [](int fd, char* list, std::size_t size) -> ssize_t {
      return Fails(FileCall::kListxattr) ? FailWith() : ::flistxattr(fd, list, size);
    },
    [](int fd, const char* name, void* value, std::size_t size) -> ssize_t {
      return Fails(FileCall::kGetxattr) ? FailWith() : ::fgetxattr(fd, name, value, size);
    },
    [](int fd, const char* name, const void* value, std::size_t size, int flags) {
      return Fails(FileCall::kSetxattr) ? FailWith() : ::fsetxattr(fd, name, value, size, flags);
    },
    [](int fd, int cmd, struct flock* lock) { return Fails(FileCall::kLock) ? FailWith() : ::fcntl(fd, cmd, lock); },
    [](const char* path, std::vector<std::string>* names) {
      return Fails(FileCall::kReadFolder) ? FailWith() : os::SystemFileCalls().read_folder(path, names);
    },
    [](int out, const struct file_clone_range* range) {
      return Fails(FileCall::kCloneRange) ? FailWith() : ::ioctl(out, FICLONERANGE, range);
    },
};

bool IsTransfer(FileCall call) {
  return call == FileCall::kPread || call == FileCall::kPwrite;
}

}  // namespace

const char* CallName(FileCall call) {
  // Indexed by the enum's value: a new FileCall needs its name at the same place here.
  static const char* const kNames[] = {"open",  "close",  "fstat",  "stat",   "pread",  "pwrite",  "ftruncate",
                                       "fsync", "fchmod", "fchown", "rename", "unlink", "realpath",
                                       "flistxattr", "fgetxattr", "fsetxattr", "fcntl",
                                       "readdir", "ioctl FICLONERANGE"};
  return kNames[static_cast<int>(call)];
}

std::string Describe(const Fault& fault) {
  // kShort is 0, which strerror would describe as success, so it gets its own words.
  std::string what = fault.error == Fault::kShort ? "short transfer" : std::strerror(fault.error);
  if (fault.partial) what += " after a partial transfer";
  return what + (fault.persistent ? ", persistent" : ", transient") + ", at call " + std::to_string(fault.at);
}

FaultyFiles::FaultyFiles() {
  g_active = this;
  os::SetFileCalls(&kFaulty);
}

FaultyFiles::~FaultyFiles() {
  os::SetFileCalls(nullptr);
  g_active = nullptr;
}

// Clears what an earlier fault left behind, but not counts_, so the numbers given to the hook run
// on across several Arm calls.
void FaultyFiles::Arm(const Fault& fault) {
  fault_ = fault;
  armed_ = true;
  failed_after_partial_ = false;
  calls_ = 0;
  struck_.reset();
}

// calls_ and struck_ keep their values, so a test can still ask afterwards what was hit.
void FaultyFiles::Disarm() { armed_ = false; }

// Example: a partial, transient ENOSPC with at = 3. Transfers 1 and 2 pass; the third, say a
// pwrite, moves half; the next pwrite fails with ENOSPC, and the ones after it pass. A pread in
// between passes too, since the fault hit pwrite.
FaultyFiles::Action FaultyFiles::Enter(FileCall call) {
  int& n = counts_[static_cast<int>(call)];
  ++n;
  // The hook runs before armed_ is looked at, so it sees calls while nothing is armed, and an Arm
  // or Disarm made inside it already applies to this call.
  if (before) before(call, n);
  if (!armed_) return Action::kPass;
  bool transfers_only = fault_.error == Fault::kShort || fault_.partial;
  if (transfers_only && !IsTransfer(call)) return Action::kPass;
  ++calls_;
  // What the fault does when it strikes, and to later calls of its kind.
  Action strike = fault_.error == Fault::kShort || fault_.partial ? Action::kShort : Action::kFail;
  Action later = fault_.persistent ? strike : Action::kPass;
  // After a partial transfer the next call fails; the ones after it too
  // when the fault is persistent.
  if (fault_.partial) later = failed_after_partial_ && !fault_.persistent ? Action::kPass : Action::kFail;
  if (struck_) {
    // Before the strike, calls of different kinds count towards `at`; from here on the fault
    // follows just the kind it hit.
    if (*struck_ != call) return Action::kPass;
    if (later == Action::kFail && fault_.partial) failed_after_partial_ = true;
    return later;
  }
  // calls_ is at least 1 here, so an `at` of 0 never strikes and the calls are merely counted.
  if (calls_ != fault_.at) return Action::kPass;
  struck_ = call;
  return strike;
}

int OpenDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  // With only 0, 1 and 2 open, the folder also lists the descriptor opendir uses: 4 - 1 = 3.
  return n - 1;  // the one opendir holds
}

// No fault is armed, so work runs on the real files and its changes remain. If a repeated run
// makes the same calls, the total is the last useful `kill_at`: with 12 calls, 12 still lands and
// 13 does not.
int CountFileCalls(const std::function<void()>& work) {
  FaultyFiles files;
  work();
  int calls = 0;
  for (int k = 0; k < static_cast<int>(FileCall::kCount); ++k) calls += files.count(static_cast<FileCall>(k));
  return calls;
}

bool KilledBeforeCall(int kill_at, const std::function<void()>& work) {
  pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    // Made after the fork, so the table and the hook change in the child's memory and the parent's
    // calls stay as they were.
    FaultyFiles files;
    int seen = 0;
    files.before = [&](FileCall, int) {
      // The hook's own number is per kind, hence the separate count over all kinds. SIGKILL cannot
      // be caught, so no destructor or cleanup of work runs and the files stay as the earlier
      // calls left them.
      if (++seen == kill_at) ::raise(SIGKILL);
    };
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

}  // namespace testing_support
