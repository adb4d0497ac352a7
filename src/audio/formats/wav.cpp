// RIFF/WAVE files of other audio than MPEG: the format chunk's properties,
// the data chunk's length, and the tags of an "id3 " chunk (an ID3v2 tag,
// as many programs write) or else of a LIST/INFO chunk.
#include <cmath>

#include "audio/formats/other.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/tag.h"

namespace audio::formats {

namespace {

std::string CodecOf(std::uint32_t tag) {
  switch (tag) {
    case 1: return "pcm";
    case 2: case 0x11: return "adpcm";
    case 3: return "float";
    case 6: return "alaw";
    case 7: return "mulaw";
    default: {
      static const char kHex[] = "0123456789abcdef";
      std::string s = "0x";
      for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(tag >> shift) & 0xF];
      return s;
    }
  }
}

// A LIST/INFO chunk's text items as named fields.
void ReadInfoList(RandomAccessFile& file, std::int64_t at, std::int64_t end, FieldsBuilder& fields, std::vector<Item>* items) {
  static constexpr std::pair<std::string_view, Named> kKeys[] = {
      {"INAM", Named::kTitle}, {"IART", Named::kArtist}, {"IPRD", Named::kAlbum}, {"ICRD", Named::kDate},
      {"ITRK", Named::kTrack}, {"IPRT", Named::kTrack}, {"IGNR", Named::kGenre}, {"ICMT", Named::kComment},
      {"IMUS", Named::kComposer}};
  for (int n = 0; n < 1024 && at + 8 <= end; ++n) {
    std::string_view h = file.Read(at, 8);
    if (h.size() < 8) return;
    const std::string key(h.substr(0, 4));
    const std::uint32_t size = Le(h, 4, 4);
    if (size > end - at - 8) return;
    std::string text(file.Read(at + 8, std::min<std::uint32_t>(size, 4096)));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    // INFO text has no stated encoding; UTF-8 is what current programs write.
    for (const auto& [k, named] : kKeys)
      if (k == key) fields.Add(named, text);
    if (items != nullptr) items->push_back({ValidUtf8(key, 16), ValidUtf8(text), size});
    at += 8 + size + (size & 1);
  }
}

}  // namespace

std::optional<OtherInfo> ReadWav(RandomAccessFile& file, bool want_items, id3v2::EightBit how) {
  std::string_view head = file.Read(0, 12);
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
  OtherInfo info;
  info.format = "wav";
  FieldsBuilder fields;
  std::uint32_t byte_rate = 0;
  std::int64_t data_size = -1;
  bool have_fmt = false, id3 = false;
  std::int64_t at = 12;
  for (int chunks = 0; chunks < 1024 && at + 8 <= file.size(); ++chunks) {
    std::string_view h = file.Read(at, 8);
    if (h.size() < 8) break;
    const std::string id(h.substr(0, 4));
    const std::int64_t size = Le(h, 4, 4), body = at + 8;
    if (id == "fmt " && size >= 16) {
      std::string_view f = file.Read(body, 26);
      if (f.size() < 16) break;
      std::uint32_t tag = Le(f, 0, 2);
      if (tag == 0xFFFE && f.size() >= 26) tag = Le(f, 24, 2);  // WAVE_FORMAT_EXTENSIBLE: the sub-format's tag
      info.codec = CodecOf(tag);
      info.channels = static_cast<int>(Le(f, 2, 2));
      info.sample_rate = static_cast<int>(Le(f, 4, 4));
      byte_rate = Le(f, 8, 4);
      info.bits = static_cast<int>(Le(f, 14, 2));
      have_fmt = true;
    } else if (id == "data") {
      // A data size past the file's end (a recording cut short) counts what is there.
      data_size = std::min<std::int64_t>(size, file.size() - body);
    } else if ((id == "id3 " || id == "ID3 ") && !id3) {
      if (std::optional<id3v2::Tag> tag = id3v2::ReadTag(file, body)) {
        id3v2::TagFields v2 = id3v2::ReadFields(file, *tag, how);
        NamedFields shown = Show(std::move(v2), id3v2::TagFields());
        for (std::size_t i = 0; i < kNamedCount; ++i) {
          const Named n = static_cast<Named>(i);
          if (n == Named::kYear) continue;  // from the date, as FieldsBuilder makes it
          std::vector<std::string> list = shown.ListOf(n);
          for (const std::string& v : list) fields.Add(n, v);
        }
        info.tags = "ID3v2." + std::to_string(tag->header.major);
        id3 = true;
      }
    } else if (id == "LIST" && !id3) {
      std::string_view kind = file.Read(body, 4);
      if (kind == "INFO") {
        ReadInfoList(file, body + 4, std::min(body + size, file.size()), fields, want_items ? &info.items : nullptr);
        info.tags = "RIFF INFO";
      }
    }
    if (size > file.size() - body) break;
    at = body + size + (size & 1);
  }
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  info.fields = fields.Finish();
  if (have_fmt && byte_rate > 0 && data_size >= 0 && info.sample_rate > 0) {
    info.valid = true;
    info.duration = static_cast<double>(data_size) / byte_rate;
    info.bitrate = Kbps(byte_rate * 8.0, 1);
    if (info.codec != "pcm" && info.codec != "float") info.bits = 0;
  }
  return info;
}

std::optional<RiffLayout> ReadRiffLayout(RandomAccessFile& file) {
  std::string_view head = file.Read(0, 12);
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
  RiffLayout layout;
  std::int64_t at = 12;
  for (int chunks = 0; chunks < 1024 && at + 8 <= file.size(); ++chunks) {
    std::string_view h = file.Read(at, 8);
    if (h.size() < 8) break;
    const std::string id(h.substr(0, 4));
    const std::int64_t size = Le(h, 4, 4), body = at + 8;
    if (id == "fmt " && !layout.format_tag) {
      std::string_view f = file.Read(body, 26);
      if (f.size() < 2) break;
      std::uint32_t tag = Le(f, 0, 2);
      if (tag == 0xFFFE && f.size() >= 26) tag = Le(f, 24, 2);  // WAVE_FORMAT_EXTENSIBLE: the sub-format's
      layout.format_tag = tag;
    } else if (id == "data" && !layout.data_end && !layout.data_unsized) {
      // A size of 0 or past the end (a stream written before its length
      // was known) says nothing: the audio then runs to the end.
      if (size == 0 || size > file.size() - body) layout.data_unsized = true;
      else layout.data_end = body + size;
    } else if ((id == "id3 " || id == "ID3 ") && !layout.id3_at) {
      layout.id3_at = body;
    }
    at = body + size + (size & 1);
  }
  return layout;
}

}  // namespace audio::formats
