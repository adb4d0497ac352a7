// Any bytes as an audio file, one field set or removed (and an option)
// through mpgWriteInfo's writer, the file held in memory behind the table of
// file calls. A success leaves every old frame the write did not replace
// byte for byte and the audio as it was, writes a tag the reader walks to
// its end and reads the value from, and the file read and written back is
// not touched again; any other answer leaves the file as it was. A FLAC,
// Ogg or MP4 file keeps its audio, its other metadata and (Ogg) valid
// page checksums, by this fuzzer's own walk of the container.
//
// Built once more for each container (SNT_CONTAINER: 1 FLAC, 2 Ogg, 3 MP4),
// the target takes only files of that container, and reads each with every
// list first, so that mutations stay within the container's own bytes.
#include <algorithm>
#include <array>
#include <cstdio>

#include "containers.h"
#include "audio/core/random_access.h"
#include "audio/ape/ape.h"
#include "audio/formats.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/tag.h"
#include "audio/read_info.h"
#include "audio/write_info.h"
#include "input.h"
#include "read_check.h"
#include "support/memory_files.h"

namespace {

using audio::Named;

// Says which promise broke, then stops as a finding.
[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "write_fuzz: %s\n", what);
  __builtin_trap();
}

// The ID3v2 tag's end and the length of the ID3v1 blocks ending a file.
struct Parts {
  std::optional<audio::id3v2::Tag> tag;
  std::int64_t audio_from = 0, v1 = 0;
  // An APEv2 tag before the ID3v1 block: where it lies, and its items
  // (the field each gives, its bytes), which the writer may change.
  std::int64_t ape_at = 0, ape_end = 0;
  std::vector<std::pair<std::optional<audio::id3v2::Field>, std::string>> ape_items;
};

Parts Split(const std::string& path, std::int64_t size) {
  Parts p;
  audio::RandomAccessFile file(path);
  p.tag = audio::id3v2::ReadTag(file, 0);
  p.audio_from = p.tag ? p.tag->end : 0;
  // ID3v1 blocks stacked at the end count as one: removing the block
  // removes them all, or the one before would show.
  for (int n = 0; n < 64 && size - p.audio_from - p.v1 >= 128; ++n) {
    if (file.Read(size - p.v1 - 128, 3) != "TAG") break;
    p.v1 += 128;
  }
  const std::int64_t end = size - (p.v1 > 0 ? 128 : 0);
  if (std::optional<audio::ape::Tag> ape = audio::ape::Read(file, end, p.audio_from)) {
    // "TAG" inside an APEv2 tag that ends at the block is the tag's bytes.
    if (p.v1 > 0) p.v1 = 128;
    p.ape_at = ape->at;
    p.ape_end = ape->end;
    for (const auto& item : ape->stored)
      p.ape_items.emplace_back(item.field, std::string(file.Read(item.at, static_cast<std::size_t>(item.end - item.at))));
  }
  return p;
}

audio::FieldValues AsRead(const std::string& path) {
  audio::FileInfo info = audio::ReadFileInfo(path, audio::EightBit::kAuto);
  audio::FieldValues v;
  for (std::size_t i = 0; i < audio::kNamedCount && i < info.values.size(); ++i) v[i] = info.values[i].second;
  return v;
}

void CheckMp3(const std::string& path, const std::string& original, const std::string& after, const Parts& old,
              Named field, bool remove, testing_support::MemoryFiles& memory);

using Listed = std::vector<std::array<std::string, 5>>;  // ID, DESC, LANG, TEXT, SIZE of each FRAME.i

// The entries as listed; read as Latin-1, their texts are their bytes (a
// reading decided for the file's texts together may change with them).
Listed Entries(const std::string& path, audio::EightBit how = audio::EightBit::kAuto) {
  audio::ReadOptions options;
  options.frames = true;
  options.how = how;
  audio::FileInfo info = audio::ReadFileInfo(path, options);
  Listed out;
  for (std::size_t i = 0; i < info.lists.size(); ++i) {
    const std::string& name = info.lists[i].first;
    if (name.rfind("FRAME.", 0) != 0 || name == "FRAME.0") continue;
    const std::size_t dot = name.rfind('.');
    const std::string part = name.substr(dot + 1);
    if (part == "ID") out.emplace_back();
    const std::size_t k = part == "ID" ? 0 : part == "DESC" ? 1 : part == "LANG" ? 2 : part == "TEXT" ? 3 : 4;
    out.back()[k] = info.lists[i].second;
  }
  return out;
}

// Entry `i` (of `pick`) of the entries listed deleted, or renamed (`choice`
// says which): a success leaves every other entry as it was listed, in its
// order, and the one renamed with its text; a refusal leaves the file.
void CheckEntry(const std::string& path, const std::string& original, testing_support::MemoryFiles& memory,
                std::uint8_t choice, std::size_t pick) {
  const Listed before = Entries(path);
  if (before.empty()) return;
  const Listed stored = Entries(path, audio::EightBit::kLatin1);
  const std::size_t i = (choice ^ pick) % before.size();
  audio::WriteRequest r;
  r.frames.emplace();
  for (const auto& e : before) r.frames->push_back({e[0], e[1], e[2], e[3]});
  audio::Format format = audio::Format::kMp3;
  {
    audio::RandomAccessFile file(path);
    format = audio::Locate(file)->format;
  }
  const bool rename = choice & 0x04;
  std::string id = before[i][0];
  if (rename) {
    // A cover renamed to a text key keeps its bytes, which that key then
    // lists as text: no text to compare with the cover's.
    if (format == audio::Format::kMp4 && id == "covr") return;
    if (format == audio::Format::kMp4) id = id.rfind("----", 0) == 0 ? id + "2" : "\xC2\xA9grp";
    else if (format == audio::Format::kFlac || format == audio::Format::kOgg) id = id.size() < 250 ? id + "_2" : id;
    else id = id[0] == 'T' && id != "TXXX" ? (id == "TIT3" ? "TIT1" : "TIT3") : id;
    if (id == before[i][0]) return;
  } else {
    id.clear();
  }
  (*r.frames)[i].id = id;
  const audio::WriteResult w = audio::WriteFileInfo(path, r, {});
  const std::string after = memory.Read("a.mp3");
  if (memory.count() != 1 || memory.open_descriptors() != 0) Broken("a file or a descriptor left behind");
  if (w.status != 0 || w.unchanged) {
    if (after != original) Broken("a refusal changed the file");
    return;
  }
  // A 2.2 tag written becomes 2.4 (each frame its equivalent, a year and
  // a date one TDRC) unless it holds frames 2.4 lacks: then 2.3, where
  // each frame keeps its bytes.
  auto major = [](const std::string& f) { return f.compare(0, 3, "ID3") == 0 && f.size() > 3 ? f[3] : 0; };
  if (major(original) == 2 && major(after) == 4) return;
  Listed now = Entries(path, audio::EightBit::kLatin1);
  Listed want = stored;
  if (!rename) {
    want.erase(want.begin() + static_cast<std::ptrdiff_t>(i));
    if (now != want) Broken("deleting an entry changed another");
    return;
  }
  // MP4 makes a renamed entry a new item, at the end.
  const std::size_t at = format == audio::Format::kMp4 ? now.size() - 1 : i;
  if (now.size() != stored.size() || now[at][3] != stored[i][3]) Broken("an entry renamed lost its text");
  if (format != audio::Format::kMp4) {
    now.erase(now.begin() + static_cast<std::ptrdiff_t>(i));
    want.erase(want.begin() + static_cast<std::ptrdiff_t>(i));
    if (now != want) Broken("renaming an entry changed another");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.Byte();
  static const char* const kPieces[] = {"a", "Z", " ", "0", "5", "/", "(", ")", "é", "Ж", "—", "x"};
  std::string value;
  for (int n = in.Byte() % 12; n > 0; --n) value += kPieces[in.Byte() % 12];
  const std::string original = in.Bytes(size);

  testing_support::MemoryFiles memory;
  const std::string path = memory.Write("a.mp3", original);
  const Named field = static_cast<Named>(choice % audio::kNamedCount);
  const std::string name(audio::kNamedNames[static_cast<std::size_t>(field)]);
  std::string words = (choice & 0x08) ? "v1" : (choice & 0x10) ? "nov1" : "";
  if (choice & 0x20) words += " v24";
  const bool remove = choice & 0x40;
  if (remove) words += " remove=" + name;
  std::optional<audio::WriteOptions> options = audio::ParseWriteOptions(words);
  if (!options) Broken("the options do not parse");
  audio::FieldValues values;
  if (!remove) values[static_cast<std::size_t>(field)] = value;

  const Parts old = Split(path, static_cast<std::int64_t>(original.size()));
#ifdef SNT_CONTAINER
  {
    audio::RandomAccessFile file(path);
    std::optional<audio::Located> l = audio::Locate(file);
    if (!l || l->format != static_cast<audio::Format>(SNT_CONTAINER)) return 0;
  }
  fuzz::CheckRead(path, original.size(), audio::EightBit::kAuto, true);
#endif
  if (choice & 0x80) {
    // One listed entry deleted or renamed, alone.
    CheckEntry(path, original, memory, choice, value.size());
    return 0;
  }
  audio::WriteResult r = audio::WriteFileInfo(path, values, *options);
  const std::string after = memory.Read("a.mp3");
  if (memory.count() != 1 || memory.open_descriptors() != 0) Broken("a file or a descriptor left behind");
  if (r.status != 0 || r.unchanged) {
    if (after != original) Broken("a refusal changed the file");
    return 0;
  }

  // FLAC, Ogg and MP4 after the ID3v2 tag: their own writers.
  audio::Format container = audio::Format::kMp3;
  std::size_t at = 0;
  // Where the container ends: an ID3v1 block after it is the write's to
  // change (the "v1" option), not the container's.
  auto end_of = [&memory](const std::string& bytes) {
    audio::RandomAccessFile file(memory.Write("span.mp3", bytes));
    std::optional<audio::Located> l = audio::Locate(file);
    const std::size_t end = l ? static_cast<std::size_t>(l->span.end) : bytes.size();
    memory.Write("span.mp3", "");
    return end;
  };
  {
    audio::RandomAccessFile file(memory.Write("old.mp3", original));
    std::optional<audio::Located> l = audio::Locate(file);
    if (l) {
      container = l->format;
      at = static_cast<std::size_t>(l->span.start);
    }
    memory.Write("old.mp3", "");
  }
  const bool other = container == audio::Format::kFlac || container == audio::Format::kOgg || container == audio::Format::kMp4;
  if (other) {
    bool was_valid = true, valid = true;
    std::optional<std::string> kept_before, kept_after;
    switch (container) {
      case audio::Format::kFlac:
        kept_before = fuzz::KeptFlac(original.substr(0, end_of(original)), at);
        kept_after = fuzz::KeptFlac(after.substr(0, end_of(after)), at);
        break;
      case audio::Format::kOgg:
        kept_before = fuzz::KeptOgg(original, at, &was_valid), kept_after = fuzz::KeptOgg(after, at, &valid);
        break;
      default:
        kept_before = fuzz::KeptMp4(original, at), kept_after = fuzz::KeptMp4(after, at);
        break;
    }
    // A container this walk cannot follow (a chunk table whose count lies)
    // may still be written in place, where nothing but the tags moves.
    if (!kept_before && after.size() != original.size()) Broken("a file that cannot be followed was rewritten");
    if (kept_before && (!kept_after || *kept_before != *kept_after)) Broken("the audio or other metadata changed");
    if (was_valid && !valid) Broken("a page checksum does not hold");
  } else {
    // The new tag is walked to its end, and the audio is the old audio.
    CheckMp3(path, original, after, old, field, remove, memory);
  }

  // The value reads back (where the reader shows it as it was written;
  // other containers' values with spaces around them trimmed).
  std::vector<std::pair<std::string_view, std::string>> shown = audio::ReadFileInfo(path, audio::EightBit::kAuto).values;
  bool plain_text = field == Named::kTitle || field == Named::kArtist || field == Named::kAlbum || field == Named::kComment;
  std::string want = value;
  if (other) {
    want.erase(0, std::min(want.find_first_not_of(' '), want.size()));
    want.erase(want.find_last_not_of(' ') + 1);
  }
  if (!remove && plain_text && !want.empty() && shown[static_cast<std::size_t>(field)].second != want)
    Broken("the value written does not read back");
  if (remove && shown[static_cast<std::size_t>(field)].second != "") Broken("a removed field still reads");

  // Read and written back: nothing to do.
  audio::WriteResult again = audio::WriteFileInfo(path, AsRead(path), {});
  if (again.status != 0 || !again.unchanged || memory.Read("a.mp3") != after) Broken("read and written back, the file changed");
  return 0;
}

namespace {

void CheckMp3(const std::string& path, const std::string& original, const std::string& after, const Parts& old,
              Named field, bool remove, testing_support::MemoryFiles& memory) {
  const Parts now = Split(path, static_cast<std::int64_t>(after.size()));
  if ((old.tag && !now.tag) || (now.tag && !now.tag->clean)) Broken("the tag written is not walked to its end");
  // The audio: what lies between the ID3v2 tag and the ID3v1 block, but
  // for an APEv2 tag there, whose items of other fields stay as they were.
  auto audio = [](const std::string& f, const Parts& p) {
    const std::int64_t end = static_cast<std::int64_t>(f.size()) - p.v1;
    if (p.ape_end == 0) return f.substr(static_cast<std::size_t>(p.audio_from), static_cast<std::size_t>(end - p.audio_from));
    return f.substr(static_cast<std::size_t>(p.audio_from), static_cast<std::size_t>(p.ape_at - p.audio_from)) + "|ape|" +
           f.substr(static_cast<std::size_t>(p.ape_end), static_cast<std::size_t>(end - p.ape_end));
  };
  if ((old.ape_end == 0) != (now.ape_end == 0) || audio(original, old) != audio(after, now)) Broken("the audio changed");
  const audio::id3v2::Field written = field == Named::kDate ? audio::id3v2::Field::kYear : audio::id3v2::FieldOf(field);
  auto others = [&](const Parts& p) {
    std::vector<std::string> out;
    for (const auto& [f, bytes] : p.ape_items)
      if (f != written) out.push_back(bytes);
    return out;
  };
  if (others(old) != others(now)) Broken("an APEv2 item of another field changed");

  // Every old frame but those of the field, byte for byte, when the version
  // stayed (a conversion makes every frame anew).
  if (old.tag && now.tag && old.tag->header.major == now.tag->header.major) {
    std::string copy = memory.Write("old.mp3", original);
    audio::RandomAccessFile file(copy);
    audio::id3v2::TagFields fields = audio::id3v2::ReadFields(file, *old.tag, audio::EightBit::kAuto);
    std::vector<std::size_t> replaced =
        audio::id3v2::Holders(*old.tag, fields, audio::id3v2::FieldOf(field), remove);
    for (std::size_t i = 0; i < old.tag->frames.size(); ++i) {
      if (std::find(replaced.begin(), replaced.end(), i) != replaced.end()) continue;
      const audio::id3v2::FrameRef& f = old.tag->frames[i];
      std::string_view bytes = std::string_view(original).substr(static_cast<std::size_t>(f.at), static_cast<std::size_t>(f.stored));
      // Plain sizes that would not read back as plain are written syncsafe:
      // the frame's data after its header is what stays.
      if (old.tag->plain_sizes && !now.tag->plain_sizes) bytes.remove_prefix(std::min<std::size_t>(10, bytes.size()));
      if (std::string_view(after).substr(0, static_cast<std::size_t>(now.audio_from)).find(bytes) == std::string_view::npos)
        Broken("an old frame lost or changed");
    }
    memory.Write("old.mp3", "");
  }
}

}  // namespace
