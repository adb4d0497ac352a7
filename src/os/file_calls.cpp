#include "os/file_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <cstring>

namespace os {

namespace {

const FileCalls kSystem = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::fstat,
    ::stat,
    ::pread,
    ::pwrite,
    ::ftruncate,
    ::fsync,
    ::fchmod,
    ::fchown,
    ::rename,
    ::unlink,
    ::realpath,
    ::flistxattr,
    ::fgetxattr,
    ::fsetxattr,
};

std::atomic<const FileCalls*> g_calls{&kSystem};

const FileCalls& Calls() { return *g_calls.load(std::memory_order_acquire); }

template <class F>
int Retrying(F call) {
  int r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

const FileCalls* SetFileCalls(const FileCalls* calls) {
  const FileCalls* before = g_calls.exchange(calls != nullptr ? calls : &kSystem, std::memory_order_acq_rel);
  return before == &kSystem ? nullptr : before;
}

int Open(const char* path, int flags, mode_t mode) {
  return Retrying([&] { return Calls().open(path, flags, mode); });
}
int Fstat(int fd, struct stat& st) {
  return Retrying([&] { return Calls().fstat(fd, &st); });
}
int Stat(const char* path, struct stat& st) {
  return Retrying([&] { return Calls().stat(path, &st); });
}
int Ftruncate(int fd, off_t size) {
  return Retrying([&] { return Calls().ftruncate(fd, size); });
}
int Fsync(int fd) {
  return Retrying([&] { return Calls().fsync(fd); });
}
int Fchmod(int fd, mode_t mode) {
  return Retrying([&] { return Calls().fchmod(fd, mode); });
}
int Fchown(int fd, uid_t uid, gid_t gid) {
  return Retrying([&] { return Calls().fchown(fd, uid, gid); });
}
int Rename(const char* from, const char* to) {
  return Retrying([&] { return Calls().rename(from, to); });
}
int Unlink(const char* path) {
  return Retrying([&] { return Calls().unlink(path); });
}

int Close(int fd) {
  int r = Calls().close(fd);
  return r < 0 && errno == EINTR ? 0 : r;
}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  for (;;) {
    if (Calls().realpath(path, resolved) != nullptr) return resolved;
    if (errno != EINTR) return {};
  }
}

int CreateBeside(const std::string& target, mode_t mode, std::string& temp) {
  std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
  std::mt19937_64 rng(std::random_device{}());
  for (int tries = 0; tries < 16; ++tries) {
    std::string suffix = ".snt-" + std::to_string(rng() % 1000000000);
    std::size_t cut = std::min(base.size(), static_cast<std::size_t>(NAME_MAX) - 1 - suffix.size());
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    temp = dir + "." + base.substr(0, cut) + suffix;
    int fd = Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool ListXattrs(int fd, std::vector<std::string>& names) {
  names.clear();
  std::string list;
  for (;;) {
    ssize_t n = Calls().flistxattr(fd, nullptr, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ENOTSUP;  // a file system without them: none to list
    list.resize(static_cast<std::size_t>(n));
    n = n == 0 ? 0 : Calls().flistxattr(fd, list.data(), list.size());
    if (n < 0 && (errno == EINTR || errno == ERANGE)) continue;  // ERANGE: one was added meanwhile
    if (n < 0) return false;
    list.resize(static_cast<std::size_t>(n));
    break;
  }
  // The list is names each ended by a zero byte (and std::string keeps one
  // more after its last byte).
  for (const char* p = list.c_str(); p < list.c_str() + list.size(); p += std::strlen(p) + 1) names.emplace_back(p);
  return true;
}

bool GetXattr(int fd, const char* name, std::string& value) {
  for (;;) {
    ssize_t n = Calls().fgetxattr(fd, name, nullptr, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    n = n == 0 ? 0 : Calls().fgetxattr(fd, name, value.data(), value.size());
    if (n < 0 && (errno == EINTR || errno == ERANGE)) continue;
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    return true;
  }
}

int SetXattr(int fd, const char* name, const std::string& value) {
  return Retrying([&] { return Calls().fsetxattr(fd, name, value.data(), value.size(), 0); });
}

std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = Calls().pread(fd, static_cast<char*>(buf) + done, n - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;  // the end of the file
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool WriteAt(int fd, const void* buf, std::size_t n, std::int64_t offset, std::size_t* written) {
  std::size_t done = 0;
  bool ok = true;
  while (done < n) {
    ssize_t put = Calls().pwrite(fd, static_cast<const char*>(buf) + done, n - done,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  if (written != nullptr) *written = done;
  return ok;
}

}  // namespace os
