/*
 * Decides what a file's pictures become under a request, checking and loading the images it names.
 * ResolvePictures starts from the pictures read, then applies the entries in order, taking new
 * bytes through LoadImage, which opens the file with OpenImage and tells its kind with ImageMime.
 * Failures come back as a filled WriteResult, and an empty optional means success. Entry i of the
 * request belongs to picture i as read; messages count from 1.
 */
#include "audio/core/picture_request.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "audio/core/changes.h"
#include "os/file_calls.h"

namespace audio {

namespace {
// PicturesKept returns a reference, so the empty list has to outlive the call.
const std::vector<PictureInfo> kNone;
}  // namespace

const std::vector<PictureInfo>& PicturesKept(const WriteOptions& options, const std::vector<PictureInfo>& read) {
  return RemovesPictures(options) ? kNone : read;
}

// An empty file or type asks for nothing, but an empty description asks to clear one that has
// text. The type is compared as text, so "03" against type 3 answers true, though ResolvePictures
// then finds the numbers equal.
bool PicturesAsked(const WriteRequest& request, const std::vector<PictureInfo>& read) {
  if (!request.pictures) return false;
  for (std::size_t i = 0; i < request.pictures->size(); ++i) {
    const PictureChange& p = (*request.pictures)[i];
    if (p.file && !p.file->empty()) return true;
    if (i >= read.size()) continue;
    if (p.desc && *p.desc != UpToZero(read[i].desc)) return true;
    if (p.type && !p.type->empty() && *p.type != std::to_string(read[i].type)) return true;
  }
  return false;
}

std::optional<std::string> ImageMime(std::string_view b) {
  if (b.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "image/png";
  if (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a") return "image/gif";
  // The length comes first because substr(8, 4) throws when the text is shorter than 8 bytes; the
  // substr(0, n) calls merely give less.
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::optional<int> PictureType(const std::optional<std::string>& text, int was) {
  if (!text || text->empty()) return was;
  int n = 0;
  for (char c : *text) {
    // Stopping once n is above 20 keeps it from overflowing on long input: "210" reaches 21 after
    // two digits and is refused at the third. "21" ends the loop at 21 and is caught below.
    if (c < '0' || c > '9' || n > 20) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 20) return std::nullopt;
  return n;
}

namespace {
std::string OpenError(int e) {
  if (e == ENOENT || e == ENOTDIR) return "not found";
  return "cannot open: " + std::string(std::strerror(e));
}
}  // namespace

// Once the open succeeds, fd stays set even when a later check fails, so the caller must close it
// on failure too.
std::optional<WriteResult> OpenImage(const std::string& path, std::size_t n, int& fd, std::uint64_t& size, std::string& mime) {
  const std::string which = "PICTURE." + std::to_string(n) + ".FILE " + path + ": ";
  fd = -1;
  // c_str() would end at the zero byte and open a different, shorter path.
  if (path.find('\0') != std::string::npos) return Fail(15, which + "not found");
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular file test below
  // then refuses it.
  const int opened = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened < 0) return Fail(15, which + OpenError(errno));
  fd = opened;
  struct stat st;
  if (os::Fstat(fd, st) != 0) return Fail(15, which + "read error: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(15, which + "not a regular file");
  char head[16] = {};
  const std::int64_t got = os::ReadAt(fd, head, sizeof head, 0);
  if (got < 0) return Fail(15, which + "read error: " + std::strerror(errno));
  std::optional<std::string> kind = ImageMime(std::string_view(head, static_cast<std::size_t>(got)));
  if (!kind) return Fail(16, which + "not a JPEG, PNG, GIF or WebP image");
  mime = *kind;
  size = static_cast<std::uint64_t>(st.st_size);
  return std::nullopt;
}

std::optional<WriteResult> LoadImage(const std::string& path, std::size_t n, std::size_t max, std::string& data,
                                     std::string& mime) {
  int fd = -1;
  std::uint64_t size = 0;
  std::optional<WriteResult> failed = OpenImage(path, n, fd, size, mime);
  // Set up before the result is looked at, so that a descriptor left open by a refused image is
  // closed as well.
  struct Closer {
    int& fd;
    ~Closer() {
      if (fd >= 0) os::Close(fd);  // read only: a failing close loses nothing
    }
  } closer{fd};
  if (failed) return failed;
  const std::string which = "PICTURE." + std::to_string(n) + ".FILE " + path + ": ";
  // Checked before the buffer is sized, so an oversized file costs no memory.
  if (size > max) return Fail(13, which + "larger than this format holds in a picture (" + std::to_string(max >> 20) + " MB)");
  data.resize(static_cast<std::size_t>(size));
  const std::int64_t got = os::ReadAt(fd, data.data(), data.size(), 0);
  if (got < 0) return Fail(15, which + "read error: " + std::strerror(errno));
  // A file that shrank since its size was taken gives fewer bytes, and the buffer is cut to those.
  data.resize(static_cast<std::size_t>(got));
  return std::nullopt;
}

std::optional<WriteResult> ResolvePictures(const WriteRequest& request, const std::vector<PictureInfo>& read, std::size_t max,
                                           std::vector<PictureOut>& out) {
  // One entry for each picture read, so out[i] and read[i] stay the same picture while entries are
  // applied. On a failure out may be partly changed and is not a result to use.
  out.clear();
  for (std::size_t i = 0; i < read.size(); ++i) {
    PictureOut p;
    p.from = i;
    p.type = read[i].type;
    p.mime = read[i].mime;
    p.desc = read[i].desc;
    out.push_back(std::move(p));
  }
  if (!request.pictures) return std::nullopt;
  for (std::size_t i = 0; i < request.pictures->size(); ++i) {
    const PictureChange& c = (*request.pictures)[i];
    const std::string which = "PICTURE." + std::to_string(i + 1);
    const PictureInfo* r = i < read.size() ? &read[i] : nullptr;
    // A bad type is refused even for an entry that would otherwise change nothing. A new picture
    // without a type gets 3.
    std::optional<int> type = PictureType(c.type, r ? r->type : 3);
    if (!type) return Fail(14, which + ".TYPE must be a number from 0 to 20");
    const std::string desc = Asked(c.desc, r ? r->desc : std::string());
    const bool new_bytes = c.file && !c.file->empty();
    if (r != nullptr && !new_bytes && *type == r->type && desc == r->desc) continue;
    if (r == nullptr && !new_bytes) continue;  // a new entry without a picture
    PictureOut p;
    p.changed = true;
    p.type = *type;
    p.desc = desc;
    p.mime = r ? r->mime : std::string();
    if (new_bytes) {
      std::string data, mime;
      if (std::optional<WriteResult> failed = LoadImage(*c.file, i + 1, max, data, mime)) return failed;
      p.data = std::move(data);
      p.mime = mime;
    }
    std::size_t at = i;
    if (r == nullptr) {
      // A new picture of a description one has already takes its place.
      at = out.size();
      // With three pictures read, a fourth entry whose description equals the second's gets at = 1
      // and replaces out[1]. Without a match, at stays out.size() and the picture is appended.
      for (std::size_t j = 0; j < read.size(); ++j)
        if (read[j].desc == desc) at = j;
    }
    if (at < out.size()) {
      // The replacement keeps the link to the picture read there, even when it brings new bytes;
      // an appended picture has no from.
      p.from = out[at].from;
      out[at] = std::move(p);
    } else {
      out.push_back(std::move(p));
    }
  }
  return std::nullopt;
}

}  // namespace audio
