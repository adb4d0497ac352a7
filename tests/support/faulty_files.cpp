#include "support/faulty_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "os/file_calls.h"

namespace testing_support {

namespace {

FaultyFiles* g_active = nullptr;

// Whether this call fails; for a read or write in short-transfer mode the
// count to move instead.
bool Fails(FileCall call) { return g_active != nullptr && g_active->Enter(call); }

int FailWith() {
  errno = g_active->error();
  return -1;
}

std::size_t Shortened(std::size_t n) { return n > 1 ? n / 2 : n; }

const os::FileCalls kFaulty = {
    [](const char* path, int flags, mode_t mode) {
      return Fails(FileCall::kOpen) ? FailWith() : ::open(path, flags, mode);
    },
    [](int fd) {
      // Linux releases the descriptor whatever close reports.
      bool fails = Fails(FileCall::kClose);
      int r = ::close(fd);
      return fails ? FailWith() : r;
    },
    [](int fd, struct stat* st) { return Fails(FileCall::kFstat) ? FailWith() : ::fstat(fd, st); },
    [](const char* path, struct stat* st) { return Fails(FileCall::kStat) ? FailWith() : ::stat(path, st); },
    [](int fd, void* buf, std::size_t n, off_t offset) -> ssize_t {
      if (!Fails(FileCall::kPread)) return ::pread(fd, buf, n, offset);
      if (g_active->error() == Fault::kShort) return ::pread(fd, buf, Shortened(n), offset);
      return FailWith();
    },
    [](int fd, const void* buf, std::size_t n, off_t offset) -> ssize_t {
      if (!Fails(FileCall::kPwrite)) return ::pwrite(fd, buf, n, offset);
      if (g_active->error() == Fault::kShort) return ::pwrite(fd, buf, Shortened(n), offset);
      return FailWith();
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
};

bool IsTransfer(FileCall call) { return call == FileCall::kPread || call == FileCall::kPwrite; }

}  // namespace

const char* CallName(FileCall call) {
  static const char* const kNames[] = {"open",  "close",  "fstat",  "stat",   "pread",  "pwrite",  "ftruncate",
                                       "fsync", "fchmod", "fchown", "rename", "unlink", "realpath"};
  return kNames[static_cast<int>(call)];
}

std::string Describe(const Fault& fault) {
  std::string what = fault.error == Fault::kShort ? "short transfer" : std::strerror(fault.error);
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

void FaultyFiles::Arm(const Fault& fault) {
  fault_ = fault;
  armed_ = true;
  calls_ = 0;
  struck_.reset();
}

void FaultyFiles::Disarm() { armed_ = false; }

bool FaultyFiles::Enter(FileCall call) {
  int& n = counts_[static_cast<int>(call)];
  ++n;
  if (before) before(call, n);
  if (!armed_) return false;
  bool short_mode = fault_.error == Fault::kShort;
  if (short_mode && !IsTransfer(call)) return false;
  ++calls_;
  if (struck_) return fault_.persistent && *struck_ == call;
  if (calls_ != fault_.at) return false;
  struck_ = call;
  return true;
}

int OpenDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (const dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') ++n;
  ::closedir(d);
  return n - 1;  // the one opendir holds
}

}  // namespace testing_support
