#include "os/file_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <cstring>

namespace os {

namespace {

int SystemReadFolder(const char* path, std::vector<std::string>* names) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != "..") names->emplace_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  errno = error;
  return error == 0 ? 0 : -1;
}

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
    [](int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); },
    SystemReadFolder,
    [](int out, const struct file_clone_range* range) { return ::ioctl(out, FICLONERANGE, range); },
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

const FileCalls& SystemFileCalls() { return kSystem; }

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
int ReadFolder(const char* path, std::vector<std::string>& names) {
  names.clear();
  return Retrying([&] {
    names.clear();
    return Calls().read_folder(path, &names);
  });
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

namespace {

constexpr std::string_view kTempMark = ".snt-";

// The folder part of `target` (with its slash) and its last name.
std::pair<std::string, std::string> Split(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {std::string(), target};
  return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

// How much of `base` a temporary name with `suffix` keeps: the whole name
// within the file system's limit, not cut inside a character.
std::size_t KeptOf(const std::string& base, std::size_t suffix) {
  std::size_t cut = std::min(base.size(), static_cast<std::size_t>(NAME_MAX) - 1 - suffix);
  while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// A shared lock on the file's own open description: a second descriptor
// for the file, which stays open until the writer is done, rename and all.
int LockedReader(const std::string& path) {
  const int fd = Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct flock l {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  if (Retrying([&] { return Calls().lock(fd, F_OFD_SETLK, &l); }) != 0) {
    // A file system without locks: the file's age tells instead.
    Close(fd);
    return -1;
  }
  return fd;
}

// The names of a target's new files: ".NAME.snt-1" to ".NAME.snt-4", the
// first free one, so that what killed writers left is found by its name:
// listing the folder at each write would make tagging a folder of
// thousands of files cost the square of their number. Past them (more
// writers of one file at once) a random number, which only the writer that
// made it removes.
constexpr int kSlots = 4;

std::string TempName(const std::string& dir, const std::string& base, const std::string& number) {
  const std::string suffix = std::string(kTempMark) + number;
  return dir + "." + base.substr(0, KeptOf(base, suffix.size())) + suffix;
}

// Removes `path` when it is a dead writer's file: a plain file of one
// link, the user's own, that no writer holds (its lock gone) and that has
// bytes in it or is a minute old; on a file system without locks, a day
// old.
bool RemoveIfDead(const std::string& path, const struct timespec& now) {
  const int fd = Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool dead = false;
  if (Fstat(fd, st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid()) {
    const auto age = now.tv_sec - st.st_mtim.tv_sec;
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (Retrying([&] { return Calls().lock(fd, F_OFD_SETLK, &l); }) == 0) {
      // Nobody holds it; an empty one may be a writer's between making
      // its file and locking it.
      dead = st.st_size > 0 || age > 60;
    } else if (errno != EAGAIN && errno != EACCES) {
      dead = age > 24 * 60 * 60;
    }
  }
  const bool removed = dead && Unlink(path.c_str()) == 0;
  Close(fd);
  return removed;
}

}  // namespace

int CreateBeside(const std::string& target, mode_t mode, std::string& temp, int& lock_fd) {
  const auto [dir, base] = Split(target);
  std::mt19937_64 rng(std::random_device{}());
  for (int tries = 0; tries < kSlots + 16; ++tries) {
    temp = TempName(dir, base, std::to_string(tries < kSlots ? tries + 1 : kSlots + 1 + rng() % 1000000000));
    int fd = Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd >= 0) lock_fd = LockedReader(temp);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

int RemoveDeadTemps(const std::string& target) {
  const auto [dir, base] = Split(target);
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  int removed = 0;
  for (int slot = 1; slot <= kSlots; ++slot)
    if (RemoveIfDead(TempName(dir, base, std::to_string(slot)), now)) ++removed;
  return removed;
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

int CloneRange(int in, std::int64_t from, int out, std::int64_t to, std::int64_t n) {
  struct file_clone_range range {};
  range.src_fd = in;
  range.src_offset = static_cast<std::uint64_t>(from);
  range.src_length = static_cast<std::uint64_t>(n);
  range.dest_offset = static_cast<std::uint64_t>(to);
  return Retrying([&] { return Calls().clone_range(out, &range); });
}

}  // namespace os
