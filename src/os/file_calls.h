// Every file call the library makes goes through one table, so that tests
// can stand in front of the operating system and make any single call fail
// or come up short. In production the table holds the plain system calls.
//
// The helpers below are what the library's code calls: they retry what the
// system allows to be retried (EINTR, short transfers) and report the rest.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Each entry behaves as the system call it is named after: -1 (or null)
// and errno on failure.
struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
  int (*ftruncate)(int fd, off_t size);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t uid, gid_t gid);
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  char* (*realpath)(const char* path, char* resolved);
  ssize_t (*flistxattr)(int fd, char* list, std::size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  // fcntl's record locks (F_OFD_SETLK, F_OFD_GETLK), nothing else of it.
  int (*lock)(int fd, int cmd, struct flock* lock);
  // The names a folder holds ("." and ".." left out), as opendir and
  // readdir give them: 0, or -1 and errno.
  int (*read_folder)(const char* path, std::vector<std::string>* names);
  // ioctl(FICLONERANGE): a stretch of one file shared into another where
  // the file system shares blocks between files, nothing else of ioctl.
  int (*clone_range)(int out, const struct file_clone_range* range);
};

// Puts `calls` in force (null: the system's) and gives back the table that
// was in force. For tests; not meant to change while files are open.
const FileCalls* SetFileCalls(const FileCalls* calls);
// The system's own table, for a stand-in that passes calls on.
const FileCalls& SystemFileCalls();

// EINTR is retried; -1 and errno otherwise.
int Open(const char* path, int flags, mode_t mode = 0);
int Fstat(int fd, struct stat& st);
int Stat(const char* path, struct stat& st);
int Ftruncate(int fd, off_t size);
int Fsync(int fd);
int Fchmod(int fd, mode_t mode);
int Fchown(int fd, uid_t uid, gid_t gid);
int Rename(const char* from, const char* to);
int Unlink(const char* path);
int ReadFolder(const char* path, std::vector<std::string>& names);
// Never retried: Linux has released the descriptor even when close reports
// EINTR, and a retry could close a descriptor another thread just opened.
// EINTR therefore counts as a successful close.
int Close(int fd);
// The resolved name, or empty with errno set.
std::string RealPath(const char* path);

// A new file beside `target` ("DIR/.NAME.snt-N", the first N of 1 to 4
// free, else a random number; the name cut short when the whole would pass
// the file system's limit), made with O_EXCL: its descriptor and `temp`,
// or -1 and errno; and `lock_fd`, a second descriptor of the file holding
// a shared lock on it (-1 where the file system has no locks), which the
// writer keeps open until its file has its new name: it tells a live
// writer's file from one a killed writer left.
int CreateBeside(const std::string& target, mode_t mode, std::string& temp, int& lock_fd);

// Removes the files CreateBeside made for `target` under the numbers 1 to
// 4 that no live writer holds: unlocked, and either not empty (a writer
// locks its file before it writes a byte) or older than a minute; on a
// file system without locks, older than a day. Another user's files, and
// anything that is not a plain file of one link, are left alone. Looked
// for by name, the folder never listed. Gives how many went.
int RemoveDeadTemps(const std::string& target);

// The names of a file's extended attributes (none where the file system
// has none), or false with errno set.
bool ListXattrs(int fd, std::vector<std::string>& names);
// One attribute's value, or false with errno set.
bool GetXattr(int fd, const char* name, std::string& value);
int SetXattr(int fd, const char* name, const std::string& value);

// Up to `n` bytes at `offset`, fewer only at the end of the file: short
// reads are continued. The count, or -1 and errno on an error.
std::int64_t ReadAt(int fd, void* buf, std::size_t n, std::int64_t offset);
// All `n` bytes at `offset`, short writes continued. On failure errno is
// set (a write that makes no progress gives EIO) and `*written`, when
// given, says how many bytes did reach the file.
bool WriteAt(int fd, const void* buf, std::size_t n, std::int64_t offset, std::size_t* written = nullptr);
// `n` bytes of `in` from `from` shared into `out` at `to`, where the file
// system shares blocks between files (btrfs, XFS) and `from`, `to` and
// `n` are whole blocks of it (`n` may end where `in` ends): 0, or -1 and
// errno (EOPNOTSUPP, EXDEV, EINVAL where the files or stretch cannot be).
int CloneRange(int in, std::int64_t from, int out, std::int64_t to, std::int64_t n);

}  // namespace os
