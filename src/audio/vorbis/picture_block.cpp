/*
 * Reads and builds picture bodies of one layout: the parser walks the lengths up to `data_at`, and
 * the builder counts back from there for an old picture's dimensions.
 */
#include "audio/vorbis/picture_block.h"

#include "audio/core/bytes.h"
#include "audio/core/utf8.h"

namespace audio::vorbis {

std::optional<PictureHead> ParsePictureHead(std::string_view head, std::uint64_t body_size) {
  if (head.size() < 8) return std::nullopt;
  PictureHead p;
  p.shown.type = static_cast<int>(Be32(head, 0));
  std::size_t at = 4;
  const std::uint32_t mime = Be32(head, at);
  at += 4;
  // Compared with what is left rather than added to `at`, so a huge length cannot wrap the sum.
  if (mime > head.size() - at) return std::nullopt;
  p.shown.mime = ValidUtf8(head.substr(at, mime), 256);
  at += mime;
  if (head.size() - at < 4) return std::nullopt;
  const std::uint32_t desc = Be32(head, at);
  at += 4;
  if (desc > head.size() - at) return std::nullopt;
  p.shown.desc = ValidUtf8(head.substr(at, desc));
  at += desc;
  if (head.size() - at < 20) return std::nullopt;
  p.shown.size = Be32(head, at + 16);
  // For "image/png" and no description `at` is 21 here: the size is read at 37, the data starts at
  // 41.
  p.data_at = at + 20;
  if (p.data_at > body_size || p.shown.size > body_size - p.data_at) return std::nullopt;
  return p;
}

std::string PictureBody(const PictureOut& p, std::string_view old_body, std::string_view data) {
  // Width, height, depth and colours: the old picture's for the same image.
  std::string dims(16, '\0');
  if (!p.data) {
    // An old body that does not parse leaves the zeros.
    if (std::optional<PictureHead> old = ParsePictureHead(old_body, old_body.size())) dims.assign(old_body.substr(old->data_at - 20, 16));
  }
  return Be32Bytes(static_cast<std::uint32_t>(p.type)) + Be32Bytes(p.mime.size()) + p.mime + Be32Bytes(p.desc.size()) + p.desc +
         dims + Be32Bytes(data.size()) + std::string(data);
}

}  // namespace audio::vorbis
