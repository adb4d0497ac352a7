/*
 * Keeps a one-folder file system in memory and serves it through the table of file calls. A name
 * leads to a shared node with the bytes, mode and attributes, and a descriptor holds the same node
 * directly, so a file that is unlinked or replaced stays usable until its last descriptor closes.
 * All of it hangs from one global State that the constructor creates and the destructor deletes,
 * so one object may live at a time. Write and Read go straight to the names and need no
 * descriptor.
 */
#include "support/memory_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <cstring>
#include <linux/fs.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "os/file_calls.h"

namespace testing_support {

namespace {

struct Node {
  std::string bytes;
  ino_t inode = 0;
  mode_t mode = 0644;
  long version = 1;  // the modification time: every change moves it
  std::map<std::string, std::string> xattrs;
  // Every open gets a number of its own and nothing here duplicates one, so the descriptor can
  // stand for the open file description that owns the lock.
  std::map<int, short> locks;  // by descriptor: F_RDLCK or F_WRLCK
};

struct Open {
  std::shared_ptr<Node> node;  // null for the folder
  bool writable = false;
};

struct State {
  std::map<std::string, std::shared_ptr<Node>> names;  // by name in the folder
  std::map<int, Open> fds;
  // Counts up and is not reused, so a descriptor used after its close gets EBADF instead of some
  // other file.
  int next_fd = 1000;
  ino_t next_inode = 1;
  int shared = 0;
};
State* g_state = nullptr;

int Fail(int e) {
  errno = e;
  return -1;
}

// The name in the folder, or empty for the folder itself; false when the
// path lies outside it.
bool NameOf(const char* path, std::string& name) {
  std::string p(path);
  std::string folder = MemoryFiles::kFolder;
  if (p == folder || p == folder + "/") {
    name.clear();
    return true;
  }
  // rfind at position 0 is a starts-with test, and the slash belongs to it: "/memory/a" is
  // outside. "/mem/a" gives "a", while "/mem/a/b" is refused, as there are no subfolders.
  if (p.rfind(folder + "/", 0) != 0) return false;
  name = p.substr(folder.size() + 1);
  return !name.empty() && name.find('/') == std::string::npos;
}

// Counted from the names each time rather than stored. No call here adds a second name to a node,
// so the result is 1 for a named file and 0 for one that is unlinked but still open.
long Links(const std::shared_ptr<Node>& node) {
  return std::count_if(g_state->names.begin(), g_state->names.end(), [&](const auto& e) { return e.second == node; });
}

// A null node means the folder. The device is the same for everything, so the inode number tells
// files apart: the folder keeps 0 and files count from 1.
void Fill(const std::shared_ptr<Node>& node, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  st->st_dev = 77;
  if (node == nullptr) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return;
  }
  st->st_mode = S_IFREG | node->mode;
  st->st_ino = node->inode;
  st->st_nlink = static_cast<nlink_t>(Links(node));
  st->st_size = static_cast<off_t>(node->bytes.size());
  // A change counter and not the time of day: each step moves the time by a whole second, so two
  // writes in quick succession still differ.
  st->st_mtim.tv_sec = node->version;
}

// The pointer leads into the map: opening other descriptors leaves it valid, erasing this one does
// not. Null stands for a descriptor that is not open.
Open* Fd(int fd) {
  auto it = g_state->fds.find(fd);
  return it == g_state->fds.end() ? nullptr : &it->second;
}

// Positional like any such table: the order must be that of the fields of os::FileCalls. Failures
// go through Fail, so callers find -1 and errno as after a system call.
const os::FileCalls kMemory = {
    [](const char* path, int flags, mode_t mode) -> int {
      std::string name;
      if (!NameOf(path, name)) return Fail(ENOENT);
      Open o;
      if (name.empty()) {
        if ((flags & O_ACCMODE) != O_RDONLY) return Fail(EISDIR);
      } else {
        auto it = g_state->names.find(name);
        if (it == g_state->names.end()) {
          if (!(flags & O_CREAT)) return Fail(ENOENT);
          auto node = std::make_shared<Node>();
          node->inode = g_state->next_inode++;
          node->mode = mode & 07777;
          it = g_state->names.emplace(name, node).first;
        } else if ((flags & O_CREAT) && (flags & O_EXCL)) {
          return Fail(EEXIST);
        }
        if (flags & O_DIRECTORY) return Fail(ENOTDIR);
        o.node = it->second;
        // O_RDONLY is 0 and cannot be tested as a bit, so the whole access mode is compared.
        o.writable = (flags & O_ACCMODE) != O_RDONLY;
        if (flags & O_TRUNC) o.node->bytes.clear();
      }
      int fd = g_state->next_fd++;
      g_state->fds[fd] = o;
      return fd;
    },
    [](int fd) {
      Open* o = Fd(fd);
      if (o == nullptr) return Fail(EBADF);
      // Must come before the erase below, which destroys the entry `o` points to. A lock left
      // behind would go on blocking other descriptors of the node.
      if (o->node != nullptr) o->node->locks.erase(fd);
      g_state->fds.erase(fd);
      return 0;
    },
    [](int fd, struct stat* st) {
      Open* o = Fd(fd);
      if (o == nullptr) return Fail(EBADF);
      Fill(o->node, st);
      return 0;
    },
    [](const char* path, struct stat* st) {
      std::string name;
      if (!NameOf(path, name)) return Fail(ENOENT);
      if (name.empty()) {
        Fill(nullptr, st);
        return 0;
      }
      auto it = g_state->names.find(name);
      if (it == g_state->names.end()) return Fail(ENOENT);
      Fill(it->second, st);
      return 0;
    },
    [](int fd, void* buf, std::size_t n, off_t offset) -> ssize_t {
      Open* o = Fd(fd);
      if (o == nullptr) return Fail(EBADF);
      if (o->node == nullptr) return Fail(EISDIR);
      const std::string& b = o->node->bytes;
      if (offset < 0) return Fail(EINVAL);
      // At or past the end a read gives 0, and the subtraction below cannot wrap. With 10 bytes,
      // offset 8 and n = 4, the copy is cut to 2.
      if (static_cast<std::size_t>(offset) >= b.size()) return 0;
      n = std::min(n, b.size() - static_cast<std::size_t>(offset));
      std::memcpy(buf, b.data() + offset, n);
      return static_cast<ssize_t>(n);
    },
    [](int fd, const void* buf, std::size_t n, off_t offset) -> ssize_t {
      Open* o = Fd(fd);
      // The folder is never opened writable, so passing this test also means that node is not
      // null.
      if (o == nullptr || !o->writable) return Fail(EBADF);
      std::string& b = o->node->bytes;
      // A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file make
      // it 7 long, with bytes 3 and 4 zero.
      if (b.size() < static_cast<std::size_t>(offset) + n) b.resize(static_cast<std::size_t>(offset) + n, '\0');
      std::memcpy(b.data() + offset, buf, n);
      ++o->node->version;
      return static_cast<ssize_t>(n);
    },
    [](int fd, off_t size) {
      Open* o = Fd(fd);
      if (o == nullptr || !o->writable) return Fail(EBADF);
      // Grows as well as cuts; added bytes are zero.
      o->node->bytes.resize(static_cast<std::size_t>(size), '\0');
      ++o->node->version;
      return 0;
    },
    [](int fd) { return Fd(fd) == nullptr ? Fail(EBADF) : 0; },
    [](int fd, mode_t mode) {
      Open* o = Fd(fd);
      if (o == nullptr || o->node == nullptr) return Fail(EBADF);
      o->node->mode = mode & 07777;
      return 0;
    },
    [](int fd, uid_t, gid_t) { return Fd(fd) == nullptr ? Fail(EBADF) : 0; },
    [](const char* from, const char* to) {
      std::string a, b;
      if (!NameOf(from, a) || !NameOf(to, b) || a.empty() || b.empty()) return Fail(ENOENT);
      auto it = g_state->names.find(a);
      if (it == g_state->names.end()) return Fail(ENOENT);
      // This copy keeps the node alive while it has no name. Erasing first also lets a rename onto
      // itself leave the file in place; the other order would remove it. A file that had the
      // target name lives on for its open descriptors.
      std::shared_ptr<Node> node = it->second;
      g_state->names.erase(it);
      g_state->names[b] = node;
      return 0;
    },
    [](const char* path) {
      std::string name;
      if (!NameOf(path, name) || name.empty()) return Fail(ENOENT);
      return g_state->names.erase(name) == 1 ? 0 : Fail(ENOENT);
    },
    [](const char* path, char* resolved) -> char* {
      std::string name;
      if (!NameOf(path, name) || (!name.empty() && g_state->names.count(name) == 0)) {
        errno = ENOENT;
        return nullptr;
      }
      // There are no links to resolve, so the path comes back as given. The caller must pass a
      // buffer of PATH_MAX bytes; none is allocated here for a null one.
      std::snprintf(resolved, PATH_MAX, "%s", path);
      return resolved;
    },
    [](int fd, char* list, std::size_t size) -> ssize_t {
      Open* o = Fd(fd);
      if (o == nullptr || o->node == nullptr) return Fail(EBADF);
      std::string all;
      // Names are listed one after another, each with its ending zero byte: "user.a" and "user.b"
      // take 14 bytes.
      for (const auto& [name, value] : o->node->xattrs) all += name + '\0';
      // Size 0 asks for the length needed and leaves the buffer alone; a buffer that is too small
      // gets ERANGE and no partial list.
      if (size == 0) return static_cast<ssize_t>(all.size());
      if (size < all.size()) return Fail(ERANGE);
      std::memcpy(list, all.data(), all.size());
      return static_cast<ssize_t>(all.size());
    },
    [](int fd, const char* name, void* value, std::size_t size) -> ssize_t {
      Open* o = Fd(fd);
      if (o == nullptr || o->node == nullptr) return Fail(EBADF);
      auto it = o->node->xattrs.find(name);
      if (it == o->node->xattrs.end()) return Fail(ENODATA);
      if (size == 0) return static_cast<ssize_t>(it->second.size());
      if (size < it->second.size()) return Fail(ERANGE);
      std::memcpy(value, it->second.data(), it->second.size());
      return static_cast<ssize_t>(it->second.size());
    },
    [](int fd, const char* name, const void* value, std::size_t size, int) {
      Open* o = Fd(fd);
      if (o == nullptr || o->node == nullptr) return Fail(EBADF);
      // Creates or replaces alike, as the flags are ignored. The version stays, because attributes
      // do not touch a file's modification time.
      o->node->xattrs[name] = std::string(static_cast<const char*>(value), size);
      return 0;
    },
    // Open-file-description locks on whole files, as F_OFD_SETLK takes them.
    [](int fd, int cmd, struct flock* lock) {
      Open* o = Fd(fd);
      if (o == nullptr || o->node == nullptr) return Fail(EBADF);
      if (cmd != F_OFD_SETLK) return Fail(EINVAL);
      auto& locks = o->node->locks;
      if (lock->l_type == F_UNLCK) {
        locks.erase(fd);
        return 0;
      }
      // Two read locks go together, any pair with a write lock does not. The descriptor's own lock
      // is passed over, so it can change type; when another holder prevents that, the old lock
      // stays.
      for (const auto& [other, type] : locks)
        if (other != fd && (type == F_WRLCK || lock->l_type == F_WRLCK)) return Fail(EAGAIN);
      locks[fd] = lock->l_type;
      return 0;
    },
    [](const char* path, std::vector<std::string>* names) {
      std::string name;
      if (!NameOf(path, name)) return Fail(ENOENT);
      if (!name.empty()) return Fail(ENOTDIR);
      // Appended without clearing the vector, in the map's sorted order.
      for (const auto& [n, node] : g_state->names) names->push_back(n);
      return 0;
    },
    // Shares as btrfs does: whole 4 KiB blocks of two different files (the
    // stretch may end where the first file ends), here copied.
    [](int out, const struct file_clone_range* range) {
      Open* i = Fd(static_cast<int>(range->src_fd));
      Open* o = Fd(out);
      if (i == nullptr || o == nullptr || !o->writable) return Fail(EBADF);
      if (i->node == nullptr || o->node == nullptr) return Fail(EISDIR);
      const std::string& from = i->node->bytes;
      const std::uint64_t at = range->src_offset, n = range->src_length, to = range->dest_offset;
      // For a 10000-byte source, at = 8192 allows n = 1808, which ends exactly at the end of the
      // file; n = 1000 is refused.
      const bool whole = n % 4096 == 0 || at + n == from.size();
      if (i->node == o->node || at % 4096 != 0 || to % 4096 != 0 || !whole || at + n > from.size()) return Fail(EINVAL);
      std::string& bytes = o->node->bytes;
      if (bytes.size() < to + n) bytes.resize(to + n, '\0');
      // The two strings are distinct, since a file sharing with itself was refused above, so the
      // resize cannot have moved the source.
      std::memcpy(bytes.data() + to, from.data() + at, n);
      ++o->node->version;
      // Counts successful calls, not blocks.
      ++g_state->shared;
      return 0;
    },
};

}  // namespace

MemoryFiles::MemoryFiles() {
  g_state = new State;
  os::SetFileCalls(&kMemory);
}

MemoryFiles::~MemoryFiles() {
  // The table goes before the state it works on, so no file call can reach a deleted State.
  os::SetFileCalls(nullptr);
  delete g_state;
  g_state = nullptr;
}

std::string MemoryFiles::Write(const std::string& name, std::string_view bytes) {
  // The lookup adds a null entry for a new name, which the next test recognizes. An existing node
  // is overwritten in place: inode, mode and attributes stay, and open descriptors see the new
  // bytes.
  auto& node = g_state->names[name];
  if (node == nullptr) {
    node = std::make_shared<Node>();
    node->inode = g_state->next_inode++;
  }
  node->bytes = std::string(bytes);
  ++node->version;
  return std::string(kFolder) + "/" + name;
}

std::string MemoryFiles::Read(const std::string& name, bool* exists) const {
  auto it = g_state->names.find(name);
  // Tells a missing file from an empty one, as both return an empty string.
  if (exists != nullptr) *exists = it != g_state->names.end();
  return it == g_state->names.end() ? std::string() : it->second->bytes;
}

std::size_t MemoryFiles::count() const { return g_state->names.size(); }

std::size_t MemoryFiles::open_descriptors() const { return g_state->fds.size(); }

int MemoryFiles::shared() const { return g_state->shared; }

}  // namespace testing_support
