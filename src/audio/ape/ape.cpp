// APEv2 tags on MP3 files (as foobar2000 and Mp3tag write them): a 32-byte
// footer "APETAGEX" (a header the same way before the items, when there is
// one) at the end of the file or before an ID3v1 block, items of a value
// size, flags, a key ending in a zero byte, and the value in UTF-8.
#include "audio/ape/ape.h"

#include "audio/core/bytes.h"
#include "audio/core/listing.h"
#include "audio/core/utf8.h"
#include "text/case.h"

namespace audio::ape {

namespace {

// The key is lowered first, so "TITLE" and "Title" both match, but only as a whole. Two spellings
// lead to the album artist. A key that is not in the table gives nothing, and its item is then
// listed and stored without a field.
std::optional<id3v2::Field> FieldOfKey(std::string_view key) {
  const std::string k = text::AsciiLower(key);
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
// 64 MiB. The cap also keeps size + 32 in Read far from overflowing 32 bits.
constexpr std::uint32_t kMaxTag = 64u << 20;

}  // namespace

// Finds the footer first and works back from it, then walks the items forward. A broken item ends
// the walk but keeps what was read before it; only a bad footer or a failed read gives nothing.
std::optional<Tag> Read(RandomAccessFile& file, std::int64_t end, std::int64_t start) {
  if (end - start < 32) return std::nullopt;
  std::string_view footer = file.Read(end - 32, 32);
  if (footer.size() < 32 || footer.substr(0, 8) != "APETAGEX") return std::nullopt;
  const std::uint32_t version = Le32(footer, 8), size = Le32(footer, 12), count = Le32(footer, 16), flags = Le32(footer, 20);
  // The size counts the items and the footer but not the header, so 32 is an empty tag, and less
  // would put the items' start inside the footer.
  if ((version != 1000 && version != 2000) || size < 32 || size > kMaxTag || size > end - start) return std::nullopt;
  Tag tag;
  // A header the flags claim but that would begin before `start` is taken as absent.
  const bool header = (flags & 0x80000000u) != 0 && size + 32 <= end - start;
  // With end 1000, size 100 and a header, the tag starts at 868, the items at 900 and the footer
  // at 968.
  tag.at = end - size - (header ? 32 : 0);
  tag.end = end;
  tag.header = header;
  tag.flags = flags;
  std::int64_t at = end - size;
  const std::int64_t items_end = end - 32;
  id3v2::TagFields& out = tag.fields;
  // The smallest item head is 9 bytes: value size, flags and the key's zero byte. Each round moves
  // `at` on by at least that much, so the walk ends.
  for (std::uint32_t i = 0; i < count && i < kMaxItems && at + 9 <= items_end; ++i) {
    // The window stops at the footer, so a key's zero byte is never found inside it.
    std::string_view h = file.Read(at, static_cast<std::size_t>(std::min<std::int64_t>(8 + 256, items_end - at)));
    if (h.size() < 9) break;
    const std::uint32_t value_size = Le32(h, 0), item_flags = Le32(h, 4);
    const std::size_t zero = h.find('\0', 8);
    if (zero == std::string_view::npos) break;
    const std::string key(h.substr(8, zero - 8));
    // `zero` counts from the item's start: for the key "Title" it is 13, and the value starts 14
    // bytes in.
    const std::int64_t value_at = at + static_cast<std::int64_t>(zero) + 1;
    // Compared by subtraction with what is left, so a huge size ends the walk before anything is
    // read or stepped over by it.
    if (value_size > items_end - value_at) break;
    // Limits only the bytes read for a value; the step to the next item still uses the full
    // value_size.
    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint32_t>(value_size, 64 * 1024));
    // Bits 1 and 2 of the flags give the kind: 0 is text, 1 is binary.
    const int kind = static_cast<int>((item_flags >> 1) & 3);
    if (kind == 0) {
      if (std::optional<id3v2::Field> f = FieldOfKey(key)) {
        const std::string value(file.Read(value_at, keep));
        std::vector<std::string>& list = out.values[static_cast<std::size_t>(*f)];
        std::string joined;
        // Several values of an item are separated by zero bytes.
        for (std::size_t from = 0; from <= value.size();) {
          // Without another zero byte the value runs to the end, and `from` then passes the size
          // and ends the loop. "A", zero, "B" gives the pieces at 0 and 2, joined as "A; B".
          std::size_t stop = std::min(value.find('\0', from), value.size());
          std::string v = ValidUtf8(std::string_view(value).substr(from, stop - from), id3v2::MaxValueOf(*f));
          if (!v.empty() && list.size() < 64) {
            if (!joined.empty()) joined += "; ";
            joined += v;
            list.push_back(std::move(v));
          }
          from = stop + 1;
        }
        // The first item with text gives the field's value; a later item of the same field does
        // not replace it.
        if (!joined.empty() && !out.value[static_cast<std::size_t>(*f)])
          out.value[static_cast<std::size_t>(*f)] = id3v2::CutUtf8(std::move(joined), id3v2::MaxValueOf(*f));
        // A list is kept only for two or more values; a single one is already in `value`.
        if (list.size() < 2) list.clear();
      }
    } else if (kind == 1 && key.size() > 10 && (key.compare(0, 10, "Cover Art ") == 0 || key.compare(0, 10, "COVER ART ") == 0)) {
      // "file name", a zero byte, the image.
      std::string_view v = file.Read(value_at, std::min<std::size_t>(keep, 1024));
      // The name must end within the bytes read. Otherwise no picture is shown, though the item is
      // still listed and stored.
      const std::size_t name_end = v.find('\0');
      if (name_end != std::string_view::npos) {
        PictureInfo p;
        // "Cover Art (Back)" is 16 characters long and gives type 4; any other cover key counts as
        // a front cover, 3.
        p.type = key.size() >= 16 && (key.compare(10, 6, "(Back)") == 0 || key.compare(10, 6, "(BACK)") == 0) ? 4 : 3;
        std::string_view image = v.substr(name_end + 1);
        // Told from the image's first bytes, not from the file name; what is neither PNG nor GIF
        // is shown as JPEG.
        p.mime = image.substr(0, 4) == "\x89PNG" ? "image/png" : image.substr(0, 3) == "GIF" ? "image/gif" : "image/jpeg";
        p.desc = ValidUtf8(v.substr(0, name_end), 256);
        // Taken from the stored size, since only the start was read: 5000 bytes with a 9-byte name
        // leave an image of 4990.
        p.size = value_size - static_cast<std::int64_t>(name_end) - 1;
        tag.pictures.push_back(std::move(p));
      }
    }
    tag.items.push_back({ValidUtf8(key, 256), "", "", kind == 0 ? ValidUtf8(file.Read(value_at, std::min<std::size_t>(keep, 4096))) : "",
                         value_size});
    // Only text items get a field, so Rebuild copies a binary item unchanged even when its key is
    // in the table.
    tag.stored.push_back({kind == 0 ? FieldOfKey(key) : std::nullopt, at, value_at + value_size});
    at = value_at + value_size;
  }
  // False when the walk broke off, when the count is above kMaxItems, or when bytes are left
  // between the last item and the footer.
  tag.whole = tag.stored.size() == count && at == items_end;
  // A failed read can look like a short item in the loop, so the status is checked before the tag
  // is given out.
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return tag;
}

// Walks the items Read stored, so the file must not have changed since. A field without a value in
// `values` stays as it is, and a field given that has no item in the tag is not added. Items Read
// did not reach are not carried over, and `tag.whole` is not looked at here, so that check is the
// caller's.
std::optional<std::string> Rebuild(RandomAccessFile& file, const Tag& tag,
                                      const std::array<std::optional<std::vector<std::string>>, id3v2::kFieldCount>& values) {
  auto le = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                       static_cast<char>(v >> 24 & 0xFF)};
  };
  std::string items;
  std::uint32_t count = 0;
  std::array<bool, id3v2::kFieldCount> written{};
  for (const Tag::Stored& s : tag.stored) {
    const std::size_t f = s.field ? static_cast<std::size_t>(*s.field) : 0;
    if (s.field && values[f]) {
      // The item of a field given: its new value where the first one was.
      if (written[f] || values[f]->empty()) continue;
      written[f] = true;
      // The head is enough here, since Read found the key's zero byte within the same 8 + 256
      // bytes.
      std::string_view h = file.Read(s.at, static_cast<std::size_t>(std::min<std::int64_t>(s.end - s.at, 8 + 256)));
      const std::size_t zero = h.find('\0', 8);
      if (zero == std::string_view::npos) return std::nullopt;
      std::string value;
      for (const std::string& v : *values[f]) value += (value.empty() ? "" : std::string(1, '\0')) + v;
      // Only the size is new. The old flags, key and zero byte are copied as spelled: for "Title"
      // those are the 10 bytes from offset 4 to 13.
      items += le(static_cast<std::uint32_t>(value.size())) + std::string(h.substr(4, zero - 4 + 1)) + value;
    } else {
      std::string_view bytes = file.Read(s.at, static_cast<std::size_t>(s.end - s.at));
      if (bytes.size() < static_cast<std::size_t>(s.end - s.at)) return std::nullopt;
      items += bytes;
    }
    // Reached only for items written; the `continue` above leaves removed and repeated ones out of
    // the count.
    ++count;
  }
  // Counts the footer but not the header, as Read expects.
  const std::uint32_t size = static_cast<std::uint32_t>(items.size() + 32);
  auto block = [&](bool is_header) {
    // The footer's own flags (read-only and the like), the header's bits
    // set as the tag has them.
    const std::uint32_t flags = (tag.flags & ~0xA0000000u) | (tag.header ? 0x80000000u : 0) | (is_header ? 0x20000000u : 0);
    // 8 bytes of name, four numbers of 4 and 8 zero bytes make the 32. The version written is 2000
    // even where 1000 was read.
    return "APETAGEX" + le(2000) + le(size) + le(count) + le(flags) + std::string(8, '\0');
  };
  return (tag.header ? block(true) : std::string()) + items + block(false);
}

}  // namespace audio::ape
