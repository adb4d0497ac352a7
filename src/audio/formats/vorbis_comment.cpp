// Vorbis comments, as FLAC, Ogg Vorbis and Opus keep their tags.
#include <cstring>

#include "audio/formats/other.h"
#include "audio/id3v2/fields.h"

namespace audio::formats {

namespace {

// A picture's description and MIME type are short; a value longer than
// this is not read whole.
constexpr std::size_t kPictureHead = 8 * 1024;

// A METADATA_BLOCK_PICTURE's head, decoding only as much of the base64 as
// the head takes (its lengths say how much), never the image.
std::optional<Picture> PictureFromBase64(std::string_view value) {
  std::string head = Base64Prefix(value, 8);
  if (head.size() < 8) return std::nullopt;
  std::size_t need = 8 + std::min<std::size_t>(Be32(head, 4), kPictureHead) + 4;
  head = Base64Prefix(value, need);
  if (head.size() < need) return std::nullopt;
  need += std::min<std::size_t>(Be32(head, need - 4), kPictureHead) + 20;
  return ParsePictureHeader(Base64Prefix(value, need));
}
// Entries past this count are not read: no real tag has so many.
constexpr std::uint32_t kMaxEntries = 100000;

}  // namespace

std::string Base64Prefix(std::string_view s, std::size_t max) {
  std::string out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else break;  // "=" or anything else: the end
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
      if (out.size() >= max) break;
    }
  }
  return out;
}

std::optional<std::size_t> PictureDataAt(std::string_view body) {
  std::size_t at = 4;
  for (int text = 0; text < 2; ++text) {
    if (body.size() < at + 4) return std::nullopt;
    const std::uint32_t n = Be32(body, at);
    at += 4;
    if (n > body.size() - at) return std::nullopt;
    at += n;
  }
  if (body.size() < at + 20) return std::nullopt;
  return at + 20;
}

std::optional<Picture> ParsePictureHeader(std::string_view body, std::int64_t* data_size) {
  if (body.size() < 8) return std::nullopt;
  Picture p;
  p.type = static_cast<int>(Be32(body, 0));
  std::size_t at = 4;
  const std::uint32_t mime = Be32(body, at);
  at += 4;
  if (mime > body.size() - at) return std::nullopt;
  p.mime = ValidUtf8(body.substr(at, mime), 256);
  at += mime;
  if (body.size() - at < 4) return std::nullopt;
  const std::uint32_t desc = Be32(body, at);
  at += 4;
  if (desc > body.size() - at) return std::nullopt;
  p.desc = ValidUtf8(body.substr(at, desc));
  at += desc;
  if (body.size() - at < 20) return std::nullopt;
  p.size = Be32(body, at + 16);
  if (data_size != nullptr) *data_size = p.size;
  return p;
}

bool ReadVorbisComment(ByteSource& source, FieldsBuilder& fields, std::vector<Item>* items,
                       std::vector<Picture>* pictures) {
  std::string bytes;
  if (!source.Take(4, 4, &bytes)) return false;
  if (!source.Take(Le32(bytes), 0, nullptr)) return false;  // the vendor
  if (!source.Take(4, 4, &bytes)) return false;
  const std::uint32_t count = Le32(bytes);
  for (std::uint32_t i = 0; i < count && i < kMaxEntries; ++i) {
    if (!source.Take(4, 4, &bytes)) return false;
    const std::uint32_t length = Le32(bytes);
    // The key first; then as much of the value as is needed: as much as a
    // field keeps (lyrics the most), a picture's head, or nothing at all.
    std::string entry;
    const std::uint32_t head = std::min<std::uint32_t>(length, 128);
    if (!source.Take(head, head, &entry)) return false;
    std::uint32_t rest = length - head;
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      if (!source.Take(rest, 0, nullptr)) return false;
      continue;
    }
    std::string upper = entry.substr(0, eq);
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    const std::optional<Named> named = VorbisKey(upper);
    const bool picture = upper == "METADATA_BLOCK_PICTURE";
    const std::size_t keep = picture ? kPictureHead * 4 / 3 + 4 : named || items != nullptr ? 64 * 1024 : 0;
    std::string more;
    if (!source.Take(rest, keep, keep > 0 ? &more : nullptr)) return false;
    entry += more;
    std::string_view key(entry.data(), eq), value = std::string_view(entry).substr(eq + 1);
    if (picture) {
      if (std::optional<Picture> p = PictureFromBase64(value); p && pictures != nullptr) pictures->push_back(std::move(*p));
      if (items != nullptr) items->push_back({ValidUtf8(upper, 256), "", static_cast<std::int64_t>(length - eq - 1)});
      continue;
    }
    if (named) fields.Add(*named, value);
    if (items != nullptr)
      items->push_back({ValidUtf8(key, 256), ValidUtf8(value), static_cast<std::int64_t>(length - eq - 1)});
  }
  return true;
}

}  // namespace audio::formats
