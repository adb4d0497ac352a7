#include "audio/core/replace.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "os/file_calls.h"

namespace audio {

namespace {

std::string ErrnoText(int e) { return std::strerror(e); }

// The old file's permissions, owner, group and extended attributes on the
// new one. A user may not give a file away: another owner's file becomes
// the writer's, in the old group where the writer belongs to it.
bool CarryAttributes(const OpenedFile& old, int out, std::string& why) {
  if (os::Fchmod(out, old.before.st_mode & 07777) != 0) return false;
  if (os::Fchown(out, old.before.st_uid, old.before.st_gid) != 0) {
    if (errno != EPERM) return false;
    if (os::Fchown(out, static_cast<uid_t>(-1), old.before.st_gid) != 0 && errno != EPERM) return false;
  }
  std::vector<std::string> names;
  if (!os::ListXattrs(old.fd, names)) return false;
  for (const std::string& name : names) {
    // Security labels are the system's to give a new file.
    if (name.rfind("security.", 0) == 0) continue;
    std::string value;
    if (!os::GetXattr(old.fd, name.c_str(), value)) {
      if (errno == ENODATA) continue;  // removed meanwhile
      return false;
    }
    if (os::SetXattr(out, name.c_str(), value) != 0) {
      why = "cannot carry the extended attribute " + name + ": " + ErrnoText(errno);
      return false;
    }
  }
  return true;
}

// A name that no longer leads to the file (another program removed or
// moved it: 8), or that cannot be looked up (5).
WriteResult LookupFailure(int error) {
  if (error == ENOENT) return Fail(8, kChanged);
  return ReadError(error);
}

bool SameTime(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The folder of `path` flushed, so that a rename in it reaches the disk.
// The name already holds the whole new file: a folder that cannot be
// flushed changes nothing the caller can see, so it is not reported.
void FlushFolder(const std::string& path) {
  const std::string dir = path.substr(0, path.rfind('/') + 1);
  int dfd = os::Open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    os::Fsync(dfd);
    os::Close(dfd);
  }
}

// The temporary file (flushed already, where `flush`) closed and renamed to
// its target; the lock held to the last, so that no other writer takes it
// for a dead one's. The temporary file is removed on any failure.
WriteResult Install(BesideFile& file, bool flush = true) {
  const int closed = os::Close(file.out);
  file.out = -1;
  if (closed != 0) {
    const int e = errno;
    os::Unlink(file.temp.c_str());
    file.Drop();
    return Fail(7, "cannot write: " + ErrnoText(e));
  }
  if (os::Rename(file.temp.c_str(), file.target.c_str()) != 0) {
    const int e = errno;
    os::Unlink(file.temp.c_str());
    file.Drop();
    return Fail(7, "cannot replace the file: " + ErrnoText(e));
  }
  file.Drop();  // the lock, read only: a failing close loses nothing
  if (flush) FlushFolder(file.target);
  return {};
}

}  // namespace

WriteResult ReadError(int error) { return Fail(5, "read error: " + ErrnoText(error)); }

WriteResult ReadFailure(int error) {
  if (error == 0) return Fail(8, kChanged);
  return ReadError(error);
}

OpenedFile::~OpenedFile() {
  if (fd >= 0) os::Close(fd);
}

std::optional<WriteResult> OpenedFile::Close() {
  if (fd < 0) return std::nullopt;
  const int closed = os::Close(fd);
  fd = -1;
  if (closed != 0) return Fail(7, "cannot write: " + ErrnoText(errno));
  return std::nullopt;
}

std::optional<WriteResult> Unchanged(const OpenedFile& file) {
  struct stat now;
  if (os::Fstat(file.fd, now) != 0) return ReadError(errno);
  if (now.st_size != file.before.st_size || !SameTime(now.st_mtim, file.before.st_mtim) ||
      !SameTime(now.st_ctim, file.before.st_ctim))
    return Fail(8, kChanged);
  return std::nullopt;
}

std::optional<WriteResult> WriteOver(const OpenedFile& file, std::int64_t at, std::string_view bytes, std::string_view was,
                                     bool* restored) {
  if (restored != nullptr) *restored = true;
  if (std::optional<WriteResult> changed = Unchanged(file)) return changed;
  std::size_t written = 0;
  if (!os::WriteAt(file.fd, bytes.data(), bytes.size(), at, &written)) {
    int e = errno;
    // Broken off part-way (a disk filling up): the old bytes back, and the
    // old length where the write ran past it.
    bool back = written == 0 || os::WriteAt(file.fd, was.data(), std::min(written, was.size()), at);
    if (written > was.size()) back = os::Ftruncate(file.fd, file.before.st_size) == 0 && back;
    if (restored != nullptr) *restored = back;
    return Fail(7, "cannot write: " + ErrnoText(e));
  }
  return std::nullopt;
}

NewFile::NewFile(const OpenedFile& old, std::size_t room) : old_(old), buffer_(new char[room]), room_(room) {}

void BesideFile::Drop() {
  if (out >= 0) {
    os::Close(out);
    os::Unlink(temp.c_str());
    out = -1;
  }
  if (lock >= 0) {
    os::Close(lock);
    lock = -1;
  }
}

bool NewFile::Abandon(int status, std::string reason) {
  file_.Drop();
  failure_ = Fail(status, std::move(reason));
  return false;
}

std::optional<WriteResult> NewFile::Begin(const std::string& path) {
  if (old_.before.st_nlink > 1) return Fail(9, "the file has other hard links, and its tag must grow");
  file_.target = os::RealPath(path.c_str());
  if (file_.target.empty()) return LookupFailure(errno);
  os::RemoveDeadTemps(file_.target);
  file_.out = os::CreateBeside(file_.target, 0600, file_.temp, file_.lock);
  if (file_.out < 0) return Fail(7, "cannot write in the folder: " + ErrnoText(errno));
  return std::nullopt;
}

bool NewFile::Flush() {
  if (used_ > 0 && !os::WriteAt(file_.out, buffer_.get(), used_, at_)) return Abandon(7, "cannot write: " + ErrnoText(errno));
  at_ += static_cast<std::int64_t>(used_);
  used_ = 0;
  return true;
}

bool NewFile::Put(std::string_view piece) {
  if (file_.out < 0) return false;
  while (!piece.empty()) {
    std::size_t n = std::min(piece.size(), room_ - used_);
    std::memcpy(buffer_.get() + used_, piece.data(), n);
    used_ += n;
    piece.remove_prefix(n);
    if (used_ == room_ && !Flush()) return false;
  }
  return true;
}

bool NewFile::Copy(std::int64_t from, std::int64_t to) {
  if (file_.out < 0 || !Flush()) return false;
  // Where the stretch keeps its place within the blocks of a file system
  // that shares blocks between files (btrfs, XFS), its whole blocks are
  // shared with the old file rather than copied: the bytes before the
  // first block boundary are read and written, then the blocks shared,
  // then what is left after the last whole block. Where sharing fails (a
  // file system that cannot, the file shorter than it was), it is all read
  // and written, which also tells the failure apart.
  std::int64_t shared_from = 0, shared_to = 0;
  if (share_ && (at_ - from) % kShareBlock == 0) {
    shared_from = (from + kShareBlock - 1) / kShareBlock * kShareBlock;
    shared_to = shared_from + std::max<std::int64_t>(0, to - shared_from) / kShareBlock * kShareBlock;
  }
  if (shared_to > shared_from) {
    if (!Copy(from, shared_from)) return false;
    from = shared_from;
    if (os::CloneRange(old_.fd, shared_from, file_.out, at_, shared_to - shared_from) == 0) {
      at_ += shared_to - shared_from;
      from = shared_to;
    } else {
      share_ = false;
    }
    return Copy(from, to);
  }
  while (from < to) {
    std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(room_), to - from));
    std::int64_t got = os::ReadAt(old_.fd, buffer_.get(), n, from);
    if (got < 0) return Abandon(5, "read error: " + ErrnoText(errno));
    if (static_cast<std::size_t>(got) < n) return Abandon(8, kChanged);
    if (!os::WriteAt(file_.out, buffer_.get(), n, at_)) return Abandon(7, "cannot write: " + ErrnoText(errno));
    from += static_cast<std::int64_t>(n);
    at_ += static_cast<std::int64_t>(n);
  }
  return true;
}

WriteResult NewFile::Finish() {
  if (file_.out < 0 || !Flush()) return failure_;
  std::string why;
  if (!CarryAttributes(old_, file_.out, why)) {
    if (why.empty()) why = "cannot write: " + ErrnoText(errno);
    Abandon(7, why);
    return failure_;
  }
  if (os::Fsync(file_.out) != 0) {
    Abandon(7, "cannot write: " + ErrnoText(errno));
    return failure_;
  }
  std::optional<WriteResult> changed = Unchanged(old_);
  struct stat by_name;
  if (!changed && os::Stat(file_.target.c_str(), by_name) != 0) changed = LookupFailure(errno);
  // Its folder moved, and another file under its name.
  if (!changed && (by_name.st_ino != old_.before.st_ino || by_name.st_dev != old_.before.st_dev)) changed = Fail(8, kChanged);
  if (changed) {
    Abandon(changed->status, changed->reason);
    return failure_;
  }
  return Install(file_, old_.flush);
}

bool WholeFile::Abandon(int status, std::string reason) {
  file_.Drop();
  failure_ = Fail(status, std::move(reason));
  return false;
}

std::optional<WriteResult> WholeFile::Begin(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return Fail(7, "cannot write: no file name");
  // A name that leads somewhere (a link, however many) is written where it
  // leads; a new name, or a link to nothing, is written as it is.
  file_.target = os::RealPath(path.c_str());
  if (file_.target.empty()) file_.target = path;
  os::RemoveDeadTemps(file_.target);
  file_.out = os::CreateBeside(file_.target, 0666, file_.temp, file_.lock);
  if (file_.out < 0) return Fail(7, "cannot write in the folder: " + ErrnoText(errno));
  return std::nullopt;
}

bool WholeFile::Put(std::string_view piece) {
  if (file_.out < 0) return false;
  if (!os::WriteAt(file_.out, piece.data(), piece.size(), at_)) return Abandon(7, "cannot write: " + ErrnoText(errno));
  at_ += static_cast<std::int64_t>(piece.size());
  return true;
}

WriteResult WholeFile::Finish() {
  if (file_.out < 0) return failure_;
  if (os::Fsync(file_.out) != 0) {
    Abandon(7, "cannot write: " + ErrnoText(errno));
    return failure_;
  }
  return Install(file_);
}

}  // namespace audio
