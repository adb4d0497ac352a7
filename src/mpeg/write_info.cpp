#include "mpeg/write_info.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <random>

#include "codepage/exact.h"
#include "mpeg/audio/mpeg_frame.h"
#include "mpeg/audio/random_access.h"
#include "mpeg/genres.h"
#include "mpeg/id3v2/tag_reader.h"

namespace mpeg {

void (*g_before_replace)(const std::string& path) = nullptr;

namespace {

WriteResult Fail(int status, std::string reason) { return {status, std::move(reason), false}; }

void CheckBeforeReplace(const std::string& path) {
  if (g_before_replace != nullptr) g_before_replace(path);
}

std::string ErrnoText(int e) { return std::strerror(e); }

bool WriteAll(int fd, const char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t put = ::pwrite(fd, p, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    n -= static_cast<std::size_t>(put);
    at += put;
  }
  return true;
}

bool ReadAll(int fd, char* p, std::size_t n, off_t at) {
  while (n > 0) {
    ssize_t got = ::pread(fd, p, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<std::size_t>(got);
    at += got;
  }
  return true;
}

// The ID3v1 block for the fields the file will have, in an 8-bit form.
std::string V1Block(const std::vector<id3v2::RawFrame>& frames, int codepage) {
  auto eight_bit = [&](const std::optional<std::string>& utf8, std::size_t width) {
    std::string s = utf8.value_or("");
    std::string out;
    if (codepage != 0) {
      out = codepage::ConvertExact(s, codepage::kEncUtf8, codepage);
    } else {
      for (std::size_t i = 0; i < s.size();) {
        char32_t c = codepage::DecodeUtf8(s, i);
        out.push_back(c == codepage::kIllFormed || c > 0xFF ? '?' : static_cast<char>(c));
      }
    }
    out.resize(std::min(out.size(), width));
    out.resize(width, '\0');
    return out;
  };
  std::string track = id3v2::FrameText(frames, "TRCK").value_or("");
  int number = std::atoi(track.c_str());
  std::string comment;
  for (const auto& f : frames) {
    if (f.id != "COMM") continue;
    std::string_view b = f.body;
    if (b.size() < 5) continue;
    std::vector<std::string> v = id3v2::TextValues(std::string(1, b[0]) + std::string(b.substr(4)), id3v2::EightBit::kLatin1);
    comment = v.size() >= 2 ? v[1] : "";
    break;
  }
  std::string year = id3v2::FrameText(frames, "TDRC").value_or(id3v2::FrameText(frames, "TYER").value_or(""));
  std::string block = "TAG" + eight_bit(id3v2::FrameText(frames, "TIT2"), 30) +
                      eight_bit(id3v2::FrameText(frames, "TPE1"), 30) + eight_bit(id3v2::FrameText(frames, "TALB"), 30) +
                      eight_bit(year.substr(0, 4), 4) + eight_bit(comment, number > 0 && number < 256 ? 28 : 30);
  if (number > 0 && number < 256) {
    block.push_back('\0');
    block.push_back(static_cast<char>(number));
  }
  std::string genre = id3v2::ResolveGenre(id3v2::FrameText(frames, "TCON").value_or(""));
  int code = 255;
  for (int g = 0; g < 192 && code == 255; ++g)
    if (!genre.empty() && id3v2::GenreName(g) == genre) code = g;
  block.push_back(static_cast<char>(code));
  return block;
}

}  // namespace

std::optional<WriteOptions> ParseWriteOptions(std::string_view text) {
  WriteOptions o;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(at, end - at));
    at = end;
    if (word.empty()) continue;
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "v24") {
      o.force_v24 = true;
    } else if (word == "nov1") {
      o.v1 = WriteOptions::V1::kRemove;
    } else if (word == "v1" || word == "v1=latin1") {
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = 0;
    } else if (word.rfind("v1=", 0) == 0) {
      std::optional<int> cp = codepage::ParseEncoding(word.substr(3));
      if (!cp || *cp == codepage::kEncUtf8) return std::nullopt;
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = *cp;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

WriteResult WriteFileInfo(const std::string& path, const id3v2::Changes& changes, const WriteOptions& options) {
  for (const auto* v : {&changes.title, &changes.artist, &changes.album, &changes.year, &changes.track, &changes.tracks,
                        &changes.genre, &changes.comment})
    if (*v && !codepage::IsValidUtf8(**v)) return Fail(6, "not valid UTF-8");

  if (path.empty() || path.find('\0') != std::string::npos) return Fail(2, "not found");
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(2, "not found");
    if (errno == EISDIR) return Fail(3, "not a regular file");
    return Fail(4, "cannot open: " + ErrnoText(errno));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat before;
  if (::fstat(fd, &before) != 0) return Fail(5, "read error: " + ErrnoText(errno));
  if (!S_ISREG(before.st_mode)) return Fail(3, "not a regular file");
  const off_t size = before.st_size;

  // The old tag, whole: its frames are carried over. One read of the first
  // 8 KiB holds a typical tag; a larger one is read whole after it.
  std::string head(static_cast<std::size_t>(std::min<off_t>(size, 8192)), '\0');
  if (!ReadAll(fd, head.data(), head.size(), 0)) return Fail(5, "read error");
  // A plain header and a flag, not an optional: the tests under valgrind
  // must not see the optimiser read an empty optional's bytes.
  id3v2::Header old_header{};
  const bool has_old = [&] {
    std::optional<id3v2::Header> h = id3v2::ParseHeader(head);
    if (h) old_header = *h;
    return h.has_value();
  }();
  std::int64_t old_total = has_old ? std::min<std::int64_t>(old_header.total(), size) : 0;
  std::string old_tag;
  if (has_old && old_total <= static_cast<std::int64_t>(head.size())) {
    old_tag = head.substr(0, static_cast<std::size_t>(old_total));
  } else if (has_old) {
    old_tag.resize(static_cast<std::size_t>(old_total));
    if (!ReadAll(fd, old_tag.data(), old_tag.size(), 0)) return Fail(5, "read error");
  }
  // Whether an ID3v1 tag ends the file: asked only when it matters.
  auto ends_with_v1 = [&, known = false, answer = false]() mutable {
    if (!known && size - old_total >= 128) {
      char tag[3];
      answer = ReadAll(fd, tag, 3, size - 128) && std::memcmp(tag, "TAG", 3) == 0;
    }
    known = true;
    return answer;
  };
  if (!has_old) {
    // Nothing to carry: only an MPEG audio file gets a tag put in front.
    RandomAccessFile probe(path);
    std::optional<std::int64_t> riff = audio::RiffDataStart(probe);
    if (riff || !audio::FindStream(probe, 0, 64 * 1024, ends_with_v1() ? size - 128 : size))
      return Fail(10, riff ? "a RIFF/WAVE file: its tags are not ID3v2 at the start" : "not an MPEG audio file");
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
  const bool has_v1 = (in_place_fits && options.v1 == WriteOptions::V1::kKeep) ? false : ends_with_v1();
  std::int64_t audio_end = has_v1 ? size - 128 : size;
  bool keep_v1 = has_v1 && options.v1 == WriteOptions::V1::kKeep;

  // In place, when the new tag fits the old one's space and the file keeps its length.
  if (in_place_fits &&
      (options.v1 == WriteOptions::V1::kKeep || (options.v1 == WriteOptions::V1::kWrite && has_v1))) {
    std::string tag = id3v2::SerializeTag(frames, major, static_cast<std::size_t>(old_total));
    CheckBeforeReplace(path);
    struct stat now;
    if (::fstat(fd, &now) != 0 || now.st_size != size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != before.st_mtim.tv_nsec)
      return Fail(8, "the file changed while it was being written");
    if (!WriteAll(fd, tag.data(), tag.size(), 0)) return Fail(7, "cannot write: " + ErrnoText(errno));
    if (!v1.empty() && !WriteAll(fd, v1.data(), v1.size(), size - 128)) return Fail(7, "cannot write: " + ErrnoText(errno));
    // No flush here: one write over the tag's own bytes leaves nothing half
    // made for a crash to expose that a flush would prevent, and a flush a
    // file would make tagging a folder many times slower.
    return {0, "", true};
  }

  // Rewrite: the new file beside the old one, flushed, renamed over it. A
  // symbolic link stays a link: the file it names is the one rewritten.
  if (before.st_nlink > 1) return Fail(9, "the file has other hard links, and its tag must grow");
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return Fail(8, "the file changed while it was being written");
  std::string target = resolved;
  std::size_t slash = target.rfind('/');
  std::string dir = target.substr(0, slash + 1);
  std::string base = target.substr(slash + 1);
  std::mt19937_64 rng(std::random_device{}());
  std::string temp;
  int out = -1;
  for (int tries = 0; tries < 16 && out < 0; ++tries) {
    temp = dir + "." + base + ".snt-" + std::to_string(rng() % 1000000000);
    do {
      out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    } while (out < 0 && errno == EINTR);
    if (out < 0 && errno != EEXIST) return Fail(7, "cannot write in the folder: " + ErrnoText(errno));
  }
  if (out < 0) return Fail(7, "cannot write in the folder");
  auto abandon = [&](int status, std::string reason) {
    ::close(out);
    ::unlink(temp.c_str());
    return Fail(status, std::move(reason));
  };
  std::string tag = id3v2::SerializeTag(frames, major, id3v2::TagSize(frames) + kNewPadding);
  off_t at = 0;
  if (!WriteAll(out, tag.data(), tag.size(), at)) return abandon(7, "cannot write: " + ErrnoText(errno));
  at += static_cast<off_t>(tag.size());
  // The audio, byte for byte.
  std::string chunk(1 << 20, '\0');
  for (off_t from = old_total; from < audio_end;) {
    std::size_t n = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(chunk.size()), audio_end - from));
    if (!ReadAll(fd, chunk.data(), n, from)) return abandon(5, "read error");
    if (!WriteAll(out, chunk.data(), n, at)) return abandon(7, "cannot write: " + ErrnoText(errno));
    from += static_cast<off_t>(n);
    at += static_cast<off_t>(n);
  }
  std::string tail;
  if (keep_v1) {
    tail.resize(128);
    if (!ReadAll(fd, tail.data(), 128, size - 128)) return abandon(5, "read error");
  } else if (options.v1 == WriteOptions::V1::kWrite) {
    tail = v1;
  }
  if (!tail.empty() && !WriteAll(out, tail.data(), tail.size(), at)) return abandon(7, "cannot write: " + ErrnoText(errno));
  // The same permissions, owner and group where allowed.
  ::fchmod(out, before.st_mode & 07777);
  if (::fchown(out, before.st_uid, before.st_gid) != 0) {
    // Not allowed for another owner: the group alone, then nothing more.
    (void)::fchown(out, static_cast<uid_t>(-1), before.st_gid);
  }
  if (::fsync(out) != 0) return abandon(7, "cannot write: " + ErrnoText(errno));
  CheckBeforeReplace(target);
  struct stat now, by_name;
  if (::fstat(fd, &now) != 0 || now.st_size != size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
      now.st_mtim.tv_nsec != before.st_mtim.tv_nsec || ::stat(target.c_str(), &by_name) != 0 ||
      by_name.st_ino != before.st_ino || by_name.st_dev != before.st_dev)
    return abandon(8, "the file changed while it was being written");
  if (::close(out) != 0) {
    out = -1;
    ::unlink(temp.c_str());
    return Fail(7, "cannot write: " + ErrnoText(errno));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int e = errno;
    ::unlink(temp.c_str());
    return Fail(7, "cannot replace the file: " + ErrnoText(e));
  }
  // The rename itself reaches the disk with the folder.
  int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {0, "", false};
}

}  // namespace mpeg
