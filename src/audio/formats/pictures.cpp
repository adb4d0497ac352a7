// The bytes of one picture of a FLAC, Ogg or MP4 file, found in the order
// the readers list pictures: FLAC's picture blocks and comment entries in
// the order of their blocks, Ogg's comment entries, MP4's covr data.
#include <functional>

#include "audio/formats/edit.h"

namespace audio::formats {

namespace {

// The picture of a METADATA_BLOCK_PICTURE entry's value, decoded.
std::optional<PictureBytes> FromEntry(std::string_view value) {
  std::string body = Base64Prefix(value, std::string::npos);
  std::optional<std::size_t> data = PictureDataAt(body);
  if (!data) return std::nullopt;
  const std::size_t size = Be32(body, *data - 4);
  if (size > body.size() - *data) return std::nullopt;
  PictureBytes p;
  p.decoded = body.substr(*data, size);
  p.size = static_cast<std::int64_t>(size);
  return p;
}

// The pictures of a comment in order, counting down `n`; the one it ends on.
std::optional<PictureBytes> InComment(std::string_view comment, std::size_t& n) {
  std::optional<VorbisComment> c = ParseVorbisComment(comment, nullptr);
  if (!c) {
    // Entries cut short: the reader lists those before the cut.
    return std::nullopt;
  }
  for (const std::string& e : c->entries) {
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos || eq != 22) continue;
    std::string key = e.substr(0, eq);
    for (char& ch : key) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    if (key != "METADATA_BLOCK_PICTURE") continue;
    const std::string_view value = std::string_view(e).substr(eq + 1);
    // Counted as the reader counts it: when its head reads.
    if (!ParsePictureHeader(Base64Prefix(value, 64 * 1024))) continue;
    if (--n == 0) return FromEntry(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureBytes> FindPicture(RandomAccessFile& file, Container container, std::int64_t at, std::size_t n) {
  if (n == 0) return std::nullopt;
  if (container == Container::kFlac) {
    bool comments = false;
    FlacBlocks walk(file, at);
    while (std::optional<FlacBlock> block = walk.Next()) {
      const std::int64_t length = block->size(), body = block->body;
      if (block->type == 4 && !comments) {
        comments = true;
        std::string comment(file.Read(body, static_cast<std::size_t>(length)));
        if (std::optional<PictureBytes> p = InComment(comment, n)) return p;
        if (n == 0) return std::nullopt;
      } else if (block->type == 6) {
        std::string_view head = file.Read(body, static_cast<std::size_t>(std::min<std::int64_t>(length, 8 * 1024)));
        std::optional<std::size_t> data = PictureDataAt(head);
        if (ParsePictureHeader(head) && data && --n == 0) {
          const std::int64_t size = Be32(head, *data - 4);
          if (size > length - static_cast<std::int64_t>(*data)) return std::nullopt;
          return PictureBytes{body + static_cast<std::int64_t>(*data), size, std::nullopt};
        }
      }
    }
    return std::nullopt;
  }
  if (container == Container::kOgg) {
    std::optional<std::string> packet = ReadOggCommentPacket(file, at);
    if (!packet) return std::nullopt;
    const std::size_t magic = packet->compare(0, 7, "\x03vorbis") == 0 ? 7 : packet->compare(0, 8, "OpusTags") == 0 ? 8 : 0;
    if (magic == 0) return std::nullopt;
    return InComment(std::string_view(*packet).substr(magic), n);
  }
  if (container == Container::kMp4) {
    // moov, then udta/meta or meta, then ilst, then each covr's data atoms.
    auto atom = [&](std::int64_t pos, std::int64_t end, std::string* type, std::int64_t* body, std::int64_t* stop) {
      std::optional<Atom> a = AtomAt(file, pos, end);
      if (!a) return false;
      *type = std::move(a->type);
      *body = a->body;
      *stop = a->end;
      return true;
    };
    // The first child of a type, or the ilst wherever the reader finds it.
    std::function<std::optional<std::pair<std::int64_t, std::int64_t>>(std::int64_t, std::int64_t, int)> find_ilst =
        [&](std::int64_t from, std::int64_t end, int depth) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
      std::string type;
      std::int64_t body = 0, stop = 0;
      for (int k = 0; k < 4096 && atom(from, end, &type, &body, &stop); ++k, from = stop) {
        if (depth == 0 && type == "moov") return find_ilst(body, stop, 1);
        if (depth == 1 && type == "udta") {
          if (auto r = find_ilst(body, stop, 2)) return r;
        }
        if ((depth == 1 || depth == 2) && type == "meta") {
          std::string_view v = file.Read(body, 8);
          const std::int64_t children = v.size() >= 8 && v.substr(4, 4) == "hdlr" ? body : body + 4;
          if (auto r = find_ilst(children, stop, 3)) return r;
        }
        if (depth == 3 && type == "ilst") return std::pair{body, stop};
      }
      return std::nullopt;
    };
    std::optional<std::pair<std::int64_t, std::int64_t>> ilst = find_ilst(at, file.size(), 0);
    if (!ilst) return std::nullopt;
    std::string type, data_type;
    std::int64_t body = 0, stop = 0, data_body = 0, data_stop = 0;
    for (std::int64_t from = ilst->first; atom(from, ilst->second, &type, &body, &stop); from = stop) {
      if (type != "covr") continue;
      for (std::int64_t d = body; atom(d, stop, &data_type, &data_body, &data_stop); d = data_stop)
        if (data_type == "data" && data_stop - data_body >= 8 && --n == 0)
          return PictureBytes{data_body + 8, data_stop - data_body - 8, std::nullopt};
    }
  }
  return std::nullopt;
}

}  // namespace audio::formats
