// APEv2 tags on MP3 files (as foobar2000 and Mp3tag write them): a 32-byte
// footer "APETAGEX" (a header the same way before the items, when there is
// one) at the end of the file or before an ID3v1 block, items of a value
// size, flags, a key ending in a zero byte, and the value in UTF-8.
#include "mpeg/formats/ape.h"

#include "mpeg/formats/other.h"

namespace mpeg::formats {

namespace {

// Only A to Z are folded, so "Album Artist" matches "album artist". A key outside the table gives
// nullopt, and its item then shows up in the tag's item list alone.
std::optional<id3v2::Field> FieldOfKey(std::string_view key) {
  std::string k(key);
  for (char& c : k) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  static constexpr std::pair<std::string_view, id3v2::Field> kKeys[] = {
      {"title", id3v2::Field::kTitle},       {"artist", id3v2::Field::kArtist},     {"album", id3v2::Field::kAlbum},
      {"year", id3v2::Field::kYear},         {"track", id3v2::Field::kTrack},       {"genre", id3v2::Field::kGenre},
      {"comment", id3v2::Field::kComment},   {"album artist", id3v2::Field::kAlbumArtist},
      {"albumartist", id3v2::Field::kAlbumArtist}, {"disc", id3v2::Field::kDisc}, {"composer", id3v2::Field::kComposer},
      {"bpm", id3v2::Field::kBpm},           {"lyrics", id3v2::Field::kLyrics},     {"compilation", id3v2::Field::kCompilation},
  };
  for (const auto& [name, f] : kKeys)
    if (k == name) return f;
  return std::nullopt;
}

// No real tag holds more items, nor is larger.
constexpr std::uint32_t kMaxItems = 4096;
constexpr std::uint32_t kMaxTag = 64u << 20;

}  // namespace

// Walks the items forward from the first one. A malformed item ends the walk but keeps what
// earlier items gave.
std::optional<ApeTag> ReadApe(RandomAccessFile& file, std::int64_t end, std::int64_t start) {
  if (end - start < 32) return std::nullopt;
  std::string_view footer = file.Read(end - 32, 32);
  if (footer.size() < 32 || footer.substr(0, 8) != "APETAGEX") return std::nullopt;
  const std::uint32_t version = Le32(footer, 8), size = Le32(footer, 12), count = Le32(footer, 16), flags = Le32(footer, 20);
  // The size counts the items and this footer, hence at least 32.
  if ((version != 1000 && version != 2000) || size < 32 || size > kMaxTag || size > end - start) return std::nullopt;
  ApeTag tag;
  // A header is not part of the size, and its flag is believed only when 32 more bytes fit. With
  // end 1000, start 0 and size 200 the items run from 800 to 968, and the tag starts at 768 with a
  // header, 800 without.
  const bool header = (flags & 0x80000000u) != 0 && size + 32 <= end - start;
  tag.at = end - size - (header ? 32 : 0);
  std::int64_t at = end - size;
  const std::int64_t items_end = end - 32;
  id3v2::TagFields& out = tag.fields;
  // Nine bytes is the smallest item: size, flags and the zero byte of an empty key.
  for (std::uint32_t i = 0; i < count && i < kMaxItems && at + 9 <= items_end; ++i) {
    std::string_view h = file.Read(at, static_cast<std::size_t>(std::min<std::int64_t>(8 + 256, items_end - at)));
    if (h.size() < 9) break;
    const std::uint32_t value_size = Le32(h, 0), item_flags = Le32(h, 4);
    const std::size_t zero = h.find('\0', 8);
    if (zero == std::string_view::npos) break;
    // Copied because the next Read ends the life of the view `h`.
    const std::string key(h.substr(8, zero - 8));
    const std::int64_t value_at = at + static_cast<std::int64_t>(zero) + 1;
    // The zero byte was found before items_end, so the difference is never negative.
    if (value_size > items_end - value_at) break;
    // Caps what is read, not the step to the next item, which uses the full value_size.
    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint32_t>(value_size, 64 * 1024));
    const int kind = static_cast<int>((item_flags >> 1) & 3);
    if (kind == 0) {
      if (std::optional<id3v2::Field> f = FieldOfKey(key)) {
        const std::string value(file.Read(value_at, keep));
        std::vector<std::string>& list = out.values[static_cast<std::size_t>(*f)];
        std::string joined;
        // Several values of an item are separated by zero bytes.
        for (std::size_t from = 0; from <= value.size();) {
          // Without another zero byte the piece ends at the value's end, and `from` then passes it
          // and stops the loop. "a", zero, "b" gives pieces at 0 and 2, then from = 4.
          std::size_t stop = std::min(value.find('\0', from), value.size());
          std::string v = ValidUtf8(std::string_view(value).substr(from, stop - from), id3v2::MaxValueOf(*f));
          if (!v.empty() && list.size() < 64) {
            if (!joined.empty()) joined += "; ";
            joined += v;
            list.push_back(std::move(v));
          }
          from = stop + 1;
        }
        // The first item to give a field its value wins; a later one does not replace it.
        if (!joined.empty() && !out.value[static_cast<std::size_t>(*f)])
          out.value[static_cast<std::size_t>(*f)] = id3v2::CutUtf8(std::move(joined), id3v2::MaxValueOf(*f));
        // A lone value stays only in `value`; "A", zero, "B" gives the value "A; B" and the list
        // A, B.
        if (list.size() < 2) list.clear();
      }
    } else if (kind == 1 && key.size() > 10 && (key.compare(0, 10, "Cover Art ") == 0 || key.compare(0, 10, "COVER ART ") == 0)) {
      // "file name", a zero byte, the image.
      std::string_view v = file.Read(value_at, std::min<std::size_t>(keep, 1024));
      // The name must end within the 1024 bytes read, or no picture is recorded.
      const std::size_t name_end = v.find('\0');
      if (name_end != std::string_view::npos) {
        Picture p;
        // Type 4 is the back cover; every other cover key counts as the front, 3.
        p.type = key.size() >= 16 && (key.compare(10, 6, "(Back)") == 0 || key.compare(10, 6, "(BACK)") == 0) ? 4 : 3;
        std::string_view image = v.substr(name_end + 1);
        p.mime = image.substr(0, 4) == "\x89PNG" ? "image/png" : image.substr(0, 3) == "GIF" ? "image/gif" : "image/jpeg";
        p.desc = ValidUtf8(v.substr(0, name_end), 256);
        // Taken from the declared size, since the image is not read whole: 5000 bytes with a
        // 9-byte name leave 4990.
        p.size = value_size - static_cast<std::int64_t>(name_end) - 1;
        tag.pictures.push_back(std::move(p));
      }
    }
    // Unknown keys are listed too; items that are not text get an empty value but their real size.
    tag.items.push_back({ValidUtf8(key, 256), kind == 0 ? ValidUtf8(file.Read(value_at, std::min<std::size_t>(keep, 4096))) : "",
                         value_size});
    at = value_at + value_size;
  }
  // Unlike a malformed item, a read error discards the whole tag, because values gathered so far
  // may be cut short.
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return tag;
}

}  // namespace mpeg::formats
