// PICTURE.i against the pictures a FLAC, Ogg or MP4 file has: which stay,
// which get a new type, description or image, which are added.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "audio/formats/edit.h"
#include "audio/id3v2/frame_list.h"
#include "os/file_calls.h"

namespace audio::formats {

// Turns a request's numbered picture entries into the full list of pictures to write, and builds
// the bytes of a picture block and its base64 text. ResolvePictures copies the pictures read, then
// applies each entry over that copy, calling PictureType for the type and LoadImage when an entry
// names a file. PictureBody and Base64 work on bytes handed to them and touch no file. Functions
// returning an optional WriteResult give nothing on success and the failure otherwise.
std::optional<int> PictureType(const std::optional<std::string>& text, int was) {
  if (!text || text->empty()) return was;
  int n = 0;
  for (char c : *text) {
    // Testing n before each multiplication keeps it small however long the text is: 20 then 9
    // gives 209, and a further digit is refused. Leading zeros pass, so "007" is 7.
    if (c < '0' || c > '9' || n > 20) return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > 20) return std::nullopt;
  return n;
}

std::optional<WriteResult> LoadImage(const std::string& path, std::size_t n, std::size_t max, std::string& data,
                                     std::string& mime) {
  const std::string which = "PICTURE." + std::to_string(n) + ".FILE " + path + ": ";
  // c_str() would end at an embedded NUL and open a different, shorter path.
  if (path.find('\0') != std::string::npos) return Fail(15, which + "not found");
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file test below
  // then turns it away.
  const int fd = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return Fail(15, which + (errno == ENOENT || errno == ENOTDIR ? std::string("not found") : "cannot open: " + std::string(std::strerror(errno))));
  struct Closer {
    int fd;
    ~Closer() { os::Close(fd); }
  } closer{fd};
  struct stat st;
  if (os::Fstat(fd, st) != 0) return Fail(15, which + "read error: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(15, which + "not a regular file");
  // Checked before the resize, so an oversized file costs no memory.
  if (static_cast<std::uint64_t>(st.st_size) > max)
    return Fail(13, which + "larger than this format holds in a picture (" + std::to_string(max >> 20) + " MB)");
  data.resize(static_cast<std::size_t>(st.st_size));
  const std::int64_t got = os::ReadAt(fd, data.data(), data.size(), 0);
  if (got < 0) return Fail(15, which + "read error: " + std::strerror(errno));
  // A file that shrank after Fstat gives fewer bytes; the unread end is cut off.
  data.resize(static_cast<std::size_t>(got));
  // The content's first bytes decide the MIME type, whatever the file's name says.
  std::optional<std::string> kind = id3v2::ImageMime(std::string_view(data).substr(0, 16));
  if (!kind) return Fail(16, which + "not a JPEG, PNG, GIF or WebP image");
  mime = *kind;
  return std::nullopt;
}

std::optional<WriteResult> ResolvePictures(const WriteRequest& request, const std::vector<Picture>& read, std::size_t max,
                                           std::vector<PictureOut>& out) {
  out.clear();
  // For i below read.size(), out[i] stays the slot of read[i]: later steps replace or append,
  // never erase.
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
    const Picture* r = i < read.size() ? &read[i] : nullptr;
    std::optional<int> type = PictureType(c.type, r ? r->type : 3);
    if (!type) return Fail(14, which + ".TYPE must be a number from 0 to 20");
    const std::string desc = c.desc.value_or(r ? r->desc : std::string());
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
      // With no break, the last match wins. Descriptions are compared as read, before this
      // request's edits, and an empty one matches an empty one.
      for (std::size_t j = 0; j < read.size(); ++j)
        if (read[j].desc == desc) at = j;
    }
    if (at < out.size()) {
      // The replacement keeps the old picture's index, so its source can still be found.
      p.from = out[at].from;
      out[at] = std::move(p);
    } else {
      out.push_back(std::move(p));
    }
  }
  return std::nullopt;
}

std::string PictureBody(const PictureOut& p, std::string_view old_body, std::string_view data) {
  auto be32 = [](std::size_t v) {
    return std::string{static_cast<char>(v >> 24 & 0xFF), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v & 0xFF)};
  };
  // Width, height, depth and colours: the old picture's for the same image,
  // else unknown (0), as FLAC allows.
  std::string dims(16, '\0');
  if (!p.data) {
    // The image data follows a 4-byte length, and the four 32-bit fields before that take 16
    // bytes, hence 20 back.
    if (std::optional<std::size_t> at = PictureDataAt(old_body)) dims.assign(old_body.substr(*at - 20, 16));
  }
  return be32(static_cast<std::size_t>(p.type)) + be32(p.mime.size()) + p.mime + be32(p.desc.size()) + p.desc + dims +
         be32(data.size()) + std::string(data);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each three bytes begun: 4 bytes give 6 / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    // Missing bytes become padding: the single byte 0x4D gives indexes 19 and 16, so "TQ==".
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

}  // namespace audio::formats
