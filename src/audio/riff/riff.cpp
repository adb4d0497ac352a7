/*
 * Walks a WAV file's chunks once, noting where things lie, then builds a listing from those notes.
 * Read fills a Wave with the format's numbers and the place of the first chunk of each kind it
 * knows; Show goes back to the file at these places for the tags. An ID3v2 tag that can be read
 * wins over the LIST/INFO items. Read returns nothing both for another kind of file and for a
 * failed read, so a caller must ask the file's status to tell them apart.
 */
#include "audio/riff/riff.h"

#include <algorithm>

#include "audio/core/bytes.h"
#include "audio/core/utf8.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/tag.h"
#include "audio/id3/shown.h"

namespace audio::riff {

namespace {

// An empty chunk moves the walk only 8 bytes, so without a bound a long run of zeros would be read
// in tiny steps to the file's end.
constexpr int kMaxChunks = 1024;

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
      // Four digits, highest first: tag 0x55 gives "0x0055".
      for (int shift = 12; shift >= 0; shift -= 4) s += kHex[(tag >> shift) & 0xF];
      return s;
    }
  }
}

// A LIST/INFO chunk's text items as named fields (INFO text has no stated
// encoding; UTF-8 is what current programs write there).
void ReadInfoList(RandomAccessFile& file, std::int64_t at, std::int64_t end, FieldsBuilder& fields, std::vector<Entry>* entries) {
  static constexpr std::pair<std::string_view, Named> kKeys[] = {
      {"INAM", Named::kTitle}, {"IART", Named::kArtist}, {"IPRD", Named::kAlbum}, {"ICRD", Named::kDate},
      {"ITRK", Named::kTrack}, {"IPRT", Named::kTrack}, {"IGNR", Named::kGenre}, {"ICMT", Named::kComment},
      {"IMUS", Named::kComposer}};
  for (int n = 0; n < 1024 && at + 8 <= end; ++n) {
    std::string_view h = file.Read(at, 8);
    if (h.size() < 8) return;
    const std::string key(h.substr(0, 4));
    const std::uint32_t size = Le32(h, 4);
    // An item claiming more than the chunk has left ends the list; the items before it stay.
    if (size > end - at - 8) return;
    // At most 4096 bytes of text are read, while the entry below still reports the item's full
    // size. Closing zero bytes belong to the storage, not to the text.
    std::string text(file.Read(at + 8, std::min<std::uint32_t>(size, 4096)));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (const auto& [k, named] : kKeys)
      if (k == key) fields.Add(named, text);
    if (entries != nullptr) entries->push_back({ValidUtf8(key, 16), "", "", ValidUtf8(text), size});
    // The pad byte after an odd size is not counted in the size: an item of 5 bytes takes 8 + 5 +
    // 1 = 14.
    at += 8 + size + (size & 1);
  }
}

}  // namespace

// The same tags that CodecOf has names for; a tag added to one belongs in the other.
bool IsWaveAudio(std::uint32_t t) { return t == 1 || t == 2 || t == 3 || t == 6 || t == 7 || t == 0x11; }

std::optional<Wave> Read(RandomAccessFile& file) {
  std::string_view head = file.Read(0, 12);
  if (head.size() < 12 || head.substr(0, 4) != "RIFF" || head.substr(8, 4) != "WAVE") return std::nullopt;
  Wave w;
  std::int64_t at = 12;
  for (int chunks = 0; chunks < kMaxChunks && at + 8 <= file.size(); ++chunks) {
    std::string_view h = file.Read(at, 8);
    if (h.size() < 8) break;
    const std::string id(h.substr(0, 4));
    // Held in 64 bits, so that body + size cannot overflow for a 32-bit size.
    const std::int64_t size = Le(h, 4, 4), body = at + 8;
    if (id == "fmt " && !w.format_tag) {
      // 26 bytes reach just past the first two bytes of the sub-format at offset 24, which hold
      // the real tag of an extensible format. A shorter chunk keeps 0xFFFE as its tag.
      std::string_view f = file.Read(body, static_cast<std::size_t>(std::min<std::int64_t>(size, 26)));
      if (f.size() < 2) break;
      std::uint32_t tag = static_cast<std::uint32_t>(Le(f, 0, 2));
      if (tag == 0xFFFE && f.size() >= 26) tag = static_cast<std::uint32_t>(Le(f, 24, 2));  // WAVE_FORMAT_EXTENSIBLE: the sub-format's
      w.format_tag = tag;
      if (f.size() >= 16) {
        w.channels = static_cast<int>(Le(f, 2, 2));
        w.sample_rate = static_cast<int>(Le(f, 4, 4));
        w.byte_rate = Le32(f, 8);
        w.bits = static_cast<int>(Le(f, 14, 2));
      }
    } else if (id == "data" && !w.data_at) {
      // With the body at 44 in a file of 544 bytes, a stated size of 1000 gives a data_size of 500
      // and no data_end.
      w.data_at = body;
      // A data size past the file's end (a recording cut short) counts
      // what is there; a size of 0 or past the end says nothing of where
      // the audio ends.
      w.data_size = std::min<std::int64_t>(size, file.size() - body);
      if (size > 0 && size <= file.size() - body) w.data_end = body + size;
    } else if ((id == "id3 " || id == "ID3 ") && !w.id3_at) {
      w.id3_at = body;
    } else if (id == "LIST" && !w.info_at && file.Read(body, 4) == "INFO") {
      // Skips the word INFO. A chunk size below 4 puts the end before the start, and ReadInfoList
      // then finds no room for an item.
      w.info_at = body + 4;
      w.info_end = std::min(body + size, file.size());
    }
    at = body + size + (size & 1);
  }
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return w;
}

Listing Show(RandomAccessFile& file, const Wave& wave, const ReadOptions& options) {
  Listing out;
  out.format = "wav";
  FieldsBuilder fields;
  // A chunk whose tag cannot be read leaves this empty, and the LIST/INFO items are used instead.
  std::optional<id3v2::Tag> tag = wave.id3_at ? id3v2::ReadTag(file, *wave.id3_at) : std::nullopt;
  if (tag) {
    // The ID3v2 tag, read as an MP3 file's is: the named fields, and with
    // them its frames and pictures.
    const EightBit how = id3::DecideReading(options.how, options.how == EightBit::kAuto ? id3v2::EightBitTexts(file, *tag)
                                                                                         : std::vector<std::string>(), {});
    out.fields = id3::Show(id3v2::ReadFields(file, *tag, how), id3v2::TagFields());
    out.tags = "ID3v2." + std::to_string(tag->header.major);
    if (options.frames)
      for (id3v2::FrameEntry& e : id3v2::ListFrames(file, *tag, how))
        out.entries.push_back({std::move(e.id), std::move(e.desc), std::move(e.lang), std::move(e.text), e.size});
    for (id3v2::PictureEntry& p : id3v2::ListPictures(file, *tag, how))
      out.pictures.push_back({p.type, std::move(p.mime), std::move(p.desc), p.size});
  } else if (wave.info_at) {
    ReadInfoList(file, *wave.info_at, *wave.info_end, fields, options.frames ? &out.entries : nullptr);
    out.fields = fields.Finish();
  }
  // INFO is named even when the fields came from the ID3v2 tag, since both are in the file.
  if (wave.info_at) out.tags += std::string(out.tags.empty() ? "" : " ") + "RIFF INFO";
  if (wave.format_tag) out.codec = CodecOf(*wave.format_tag);
  // A data_size of -1 means no data chunk was met, which leaves the properties unset; 0 is
  // accepted and gives a duration of 0. The byte rate must be above 0 as it is the divisor below.
  if (wave.format_tag && wave.byte_rate > 0 && wave.data_size >= 0 && wave.sample_rate > 0) {
    Properties& p = out.properties;
    p.valid = true;
    p.sample_rate = wave.sample_rate;
    p.channels = wave.channels;
    // 1764000 bytes at 176400 bytes a second give 10 seconds.
    p.duration = static_cast<double>(wave.data_size) / wave.byte_rate;
    p.bitrate = Kbps(wave.byte_rate * 8.0, 1);
    if (out.codec == "pcm" || out.codec == "float") p.bits = wave.bits;
  }
  return out;
}

}  // namespace audio::riff
