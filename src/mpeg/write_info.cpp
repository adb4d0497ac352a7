#include "mpeg/write_info.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "codepage/exact.h"
#include "mpeg/audio/mpeg_frame.h"
#include "mpeg/audio/random_access.h"
#include "mpeg/id3v2/tag_reader.h"
#include "os/file_calls.h"

namespace mpeg {

namespace {

WriteResult Fail(int status, std::string reason) { return {status, std::move(reason), false}; }

constexpr const char* kChanged = "the file changed while it was being written";

std::string ErrnoText(int e) { return std::strerror(e); }

WriteResult ReadError() { return Fail(5, "read error: " + ErrnoText(errno)); }

// All `n` bytes, or false: a file that ends sooner has shrunk under us.
bool ReadAll(int fd, char* p, std::size_t n, off_t at) {
  std::int64_t got = os::ReadAt(fd, p, n, at);
  if (got >= 0 && static_cast<std::size_t>(got) < n) errno = EIO;
  return got >= 0 && static_cast<std::size_t>(got) == n;
}

// Another program wrote the file since it was measured.
bool Changed(const struct stat& before, const struct stat& now) {
  return now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
         now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

}  // namespace

WriteResult WriteFileInfo(const std::string& path, const id3v2::Changes& changes, const WriteOptions& options) {
  for (const auto* v : {&changes.title, &changes.artist, &changes.album, &changes.year, &changes.track, &changes.tracks,
                        &changes.genre, &changes.comment})
    if (*v && !codepage::IsValidUtf8(**v)) return Fail(6, "not valid UTF-8");

  if (path.empty() || path.find('\0') != std::string::npos) return Fail(2, "not found");
  int fd = os::Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(2, "not found");
    if (errno == EISDIR) return Fail(3, "not a regular file");
    return Fail(4, "cannot open: " + ErrnoText(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { os::Close(fd); }
  } closer{fd};
  struct stat before;
  if (os::Fstat(fd, before) != 0) return ReadError();
  if (!S_ISREG(before.st_mode)) return Fail(3, "not a regular file");
  const off_t size = before.st_size;

  // The old tag, whole: its frames are carried over. One read of the first
  // 8 KiB holds a typical tag; a larger one is read whole after it.
  std::string head(static_cast<std::size_t>(std::min<off_t>(size, 8192)), '\0');
  if (!ReadAll(fd, head.data(), head.size(), 0)) return ReadError();
  // A plain header and a flag, not an optional: the tests under valgrind
  // must not see the optimiser read an empty optional's bytes.
  id3v2::Header old_header{};
  bool has_old = false;
  if (std::optional<id3v2::Header> h = id3v2::ParseHeader(head)) {
    old_header = *h;
    has_old = true;
  }
  std::int64_t old_total = has_old ? std::min<std::int64_t>(old_header.total(), size) : 0;
  std::string old_tag;
  if (has_old && old_total <= static_cast<std::int64_t>(head.size())) {
    old_tag = head.substr(0, static_cast<std::size_t>(old_total));
  } else if (has_old) {
    old_tag.resize(static_cast<std::size_t>(old_total));
    if (!ReadAll(fd, old_tag.data(), old_tag.size(), 0)) return ReadError();
  }
  // The ID3v1 block that ends the file, if any: read only when it matters.
  std::string old_v1;
  bool v1_known = false;
  auto read_v1 = [&]() -> bool {
    if (!v1_known && size - old_total >= 128) {
      std::string block(128, '\0');
      if (!ReadAll(fd, block.data(), block.size(), size - 128)) return false;
      if (block.compare(0, 3, "TAG") == 0) old_v1 = std::move(block);
    }
    v1_known = true;
    return true;
  };
  if (!has_old) {
    // Nothing to carry: only an MPEG audio file gets a tag put in front.
    if (!read_v1()) return ReadError();
    RandomAccessFile probe(path);
    std::optional<std::int64_t> riff = audio::RiffDataStart(probe);
    bool found = !riff && audio::FindStream(probe, 0, 64 * 1024, old_v1.empty() ? size : size - 128).has_value();
    if (probe.status() != RandomAccessFile::Status::kOk) return Fail(5, "read error");
    if (!found) return Fail(10, riff ? "a RIFF/WAVE file: its tags are not ID3v2 at the start" : "not an MPEG audio file");
  }

  int major = !has_old || old_header.major != 3 || options.force_v24 ? 4 : 3;
  std::vector<std::string> dropped;
  std::vector<id3v2::RawFrame> frames = has_old ? id3v2::ParseFrames(old_tag, &dropped) : std::vector<id3v2::RawFrame>();
  if (has_old && old_header.major == 3 && major == 4) {
    // Frame flags mean other things in 2.4: compressed, encrypted and
    // grouped 2.3 frames cannot be carried as they are.
    std::erase_if(frames, [](const id3v2::RawFrame& f) { return f.flags[1] != '\0'; });
    for (auto& f : frames) f.flags = std::string(2, '\0');
  }
  frames = id3v2::ApplyChanges(std::move(frames), changes, major);

  std::string v1;
  if (options.v1 == WriteOptions::V1::kWrite) v1 = V1Block(frames, options.v1_codepage);
  const bool in_place_fits = has_old && old_header.major == major &&
                             !(old_header.major == 4 && (old_header.flags & 0x10) != 0) &&
                             id3v2::TagSize(frames) <= static_cast<std::size_t>(old_total);
  // Kept ID3v1 blocks are carried over as bytes; only a rewrite or an ID3v1
  // option needs to know whether there is one.
  if (!(in_place_fits && options.v1 == WriteOptions::V1::kKeep) && !read_v1()) return ReadError();
  const bool has_v1 = !old_v1.empty();
  std::int64_t audio_end = has_v1 ? size - 128 : size;

  // In place, when the new tag fits the old one's space and the file keeps
  // its length: one write, which either happens or fails before it
  // changes anything. A new ID3v1 block as well would be a second write,
  // and a failure between the two would leave neither the old file nor
  // the new one: that case is rewritten, unless the block stays as it is.
  if (in_place_fits && (options.v1 == WriteOptions::V1::kKeep || (options.v1 == WriteOptions::V1::kWrite && v1 == old_v1))) {
    std::string tag = id3v2::SerializeTag(frames, major, static_cast<std::size_t>(old_total));
    struct stat now;
    if (os::Fstat(fd, now) != 0) return ReadError();
    if (Changed(before, now)) return Fail(8, kChanged);
    std::size_t written = 0;
    if (!os::WriteAt(fd, tag.data(), tag.size(), 0, &written)) {
      int e = errno;
      // Broken off part-way (a disk filling up): the old bytes back.
      if (written > 0) os::WriteAt(fd, old_tag.data(), written, 0);
      return Fail(7, "cannot write: " + ErrnoText(e));
    }
    // No flush here: one write over the tag's own bytes leaves nothing half
    // made for a crash to expose that a flush would prevent, and a flush a
    // file would make tagging a folder many times slower.
    return {0, "", true};
  }

  // Rewrite: the new file beside the old one, flushed, renamed over it. A
  // symbolic link stays a link: the file it names is the one rewritten.
  if (before.st_nlink > 1) return Fail(9, "the file has other hard links, and its tag must grow");
  std::string target = os::RealPath(path.c_str());
  if (target.empty()) return errno == ENOENT ? Fail(8, kChanged) : ReadError();
  std::size_t slash = target.rfind('/');
  std::string dir = target.substr(0, slash + 1);
  std::string base = target.substr(slash + 1);
  std::mt19937_64 rng(std::random_device{}());
  std::string temp;
  int out = -1;
  for (int tries = 0; tries < 16 && out < 0; ++tries) {
    temp = dir + "." + base + ".snt-" + std::to_string(rng() % 1000000000);
    out = os::Open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) return Fail(7, "cannot write in the folder: " + ErrnoText(errno));
  }
  if (out < 0) return Fail(7, "cannot write in the folder");
  auto abandon = [&](int status, std::string reason) {
    os::Close(out);
    os::Unlink(temp.c_str());
    return Fail(status, std::move(reason));
  };
  auto cannot_write = [&] { return abandon(7, "cannot write: " + ErrnoText(errno)); };
  std::string tag = id3v2::SerializeTag(frames, major, id3v2::TagSize(frames) + kNewPadding);
  off_t at = 0;
  if (!os::WriteAt(out, tag.data(), tag.size(), at)) return cannot_write();
  at += static_cast<off_t>(tag.size());
  // The audio, byte for byte.
  std::string chunk(1 << 20, '\0');
  for (off_t from = old_total; from < audio_end;) {
    std::size_t n = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(chunk.size()), audio_end - from));
    if (!ReadAll(fd, chunk.data(), n, from)) return abandon(5, "read error");
    if (!os::WriteAt(out, chunk.data(), n, at)) return cannot_write();
    from += static_cast<off_t>(n);
    at += static_cast<off_t>(n);
  }
  const std::string& tail = options.v1 == WriteOptions::V1::kKeep ? old_v1 : v1;
  if (!tail.empty() && !os::WriteAt(out, tail.data(), tail.size(), at)) return cannot_write();
  // The same permissions, owner and group where allowed.
  if (os::Fchmod(out, before.st_mode & 07777) != 0) return cannot_write();
  if (os::Fchown(out, before.st_uid, before.st_gid) != 0) {
    // Another owner's file: a user may not give a file away, so it becomes
    // the writer's, in the old group where the writer belongs to it.
    if (errno != EPERM) return cannot_write();
    if (os::Fchown(out, static_cast<uid_t>(-1), before.st_gid) != 0 && errno != EPERM) return cannot_write();
  }
  if (os::Fsync(out) != 0) return cannot_write();
  struct stat now, by_name;
  if (os::Fstat(fd, now) != 0) return abandon(5, "read error: " + ErrnoText(errno));
  if (Changed(before, now)) return abandon(8, kChanged);
  if (os::Stat(target.c_str(), by_name) != 0) {
    if (errno == ENOENT) return abandon(8, kChanged);
    return abandon(5, "read error: " + ErrnoText(errno));
  }
  if (by_name.st_ino != before.st_ino || by_name.st_dev != before.st_dev)
    return abandon(8, kChanged);
  int closed = os::Close(out);
  out = -1;
  if (closed != 0) {
    int e = errno;
    os::Unlink(temp.c_str());
    return Fail(7, "cannot write: " + ErrnoText(e));
  }
  if (os::Rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    os::Unlink(temp.c_str());
    return Fail(7, "cannot replace the file: " + ErrnoText(e));
  }
  // The rename itself reaches the disk with the folder. The name already
  // holds the whole new file: a folder that cannot be flushed changes
  // nothing the caller can see, so it is not reported.
  int dfd = os::Open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    os::Fsync(dfd);
    os::Close(dfd);
  }
  return {0, "", false};
}

}  // namespace mpeg
