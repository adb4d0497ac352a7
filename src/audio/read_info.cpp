/*
 * Turns one audio file into the name and value pairs of a FileInfo. ReadFileInfo runs ReadOnce,
 * which has Locate find the format, Show call that format's reader, and Put flatten the listing.
 * One RandomAccessFile serves a whole pass, and its status, checked after opening and again after
 * Show, decides between values and a failure. Put moves strings out of the listing, so a listing
 * is spent once it has run.
 */
#include "audio/read_info.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "audio/core/random_access.h"
#include "audio/flac/flac.h"
#include "audio/formats.h"
#include "audio/id3v1/block.h"
#include "audio/mp3/mp3.h"
#include "audio/mp4/mp4.h"
#include "audio/ogg/ogg.h"
#include "audio/riff/riff.h"

namespace audio {

namespace {

std::string Status(RandomAccessFile::Status s, int error) {
  // The first two cases return at once because their words already say everything; the others go
  // on to add the system's error text.
  std::string reason;
  switch (s) {
    case RandomAccessFile::Status::kNotFound: return "not found";
    case RandomAccessFile::Status::kNotRegular: return "not a regular file";
    case RandomAccessFile::Status::kCannotOpen: reason = "cannot open"; break;
    default: reason = "read error"; break;
  }
  // Opening and reading fail with the system's error, and it says why.
  return reason + ": " + std::strerror(error);
}

// A format's listing with what surrounds it: the ID3v2 tags before it and
// the ID3v1 block after it count among the file's tags.
Listing Wrapped(const Located& l, Listing listing) {
  // Tags are named in file order, with a space only where something stands before. One ID3v2.3
  // tag, a listing whose own tags read X and a version 1.1 block give "ID3v2.3 X ID3v1.1".
  std::string tags;
  for (int major : l.id3v2) tags += (tags.empty() ? "ID3v2." : " ID3v2.") + std::to_string(major);
  if (!listing.tags.empty()) tags += (tags.empty() ? "" : " ") + listing.tags;
  if (!l.v1_block.empty()) tags += std::string(tags.empty() ? "" : " ") + (id3v1::IsV11(l.v1_block) ? "ID3v1.1" : "ID3v1");
  listing.tags = std::move(tags);
  return listing;
}

// What the format's reader shows; nothing on a read error.
std::optional<Listing> Show(RandomAccessFile& file, const Located& l, const ReadOptions& options) {
  switch (l.format) {
    case Format::kFlac: {
      // Parsing with kFields drops the values of keys that feed no named field, so the fuller
      // kShown is needed once every entry is to be listed.
      std::optional<flac::Metadata> m = flac::Read(file, l.span.start, l.span.end, options.frames ? vorbis::Keep::kShown : vorbis::Keep::kFields);
      if (!m) return std::nullopt;
      return Wrapped(l, flac::Show(*m, l.span.end, options.frames));
    }
    case Format::kOgg: {
      // An empty result may mean a failed read as well as unreadable headers. The fallback below
      // does not tell them apart; ReadOnce does, by looking at the file's status afterwards.
      std::optional<ogg::Headers> h = ogg::Read(file, l.span.start, options.frames ? vorbis::Keep::kShown : vorbis::Keep::kFields);
      Listing out;
      if (h) out = ogg::Show(file, *h, l.span.end, options.frames);
      else out.format = "ogg";  // not readable after all: nothing but its name
      return Wrapped(l, std::move(out));
    }
    case Format::kMp4: {
      std::optional<mp4::Movie> m = mp4::Read(file, l.span.start, l.span.end);
      if (!m) return std::nullopt;
      Listing out;
      if (m->moov) out = mp4::Show(file, *m, options.frames);
      else out.format = "mp4";
      return Wrapped(l, std::move(out));
    }
    // Needs l.wave to be set whenever the format is kWav; it is dereferenced without a test.
    case Format::kWav: return riff::Show(file, *l.wave, options);
    case Format::kApe: {
      // Its tags as an MP3 file's are read (an APEv2 tag at the end, an
      // ID3v1 block), nothing of its stream: its format is not told yet.
      Listing out = mp3::Show(file, options, std::nullopt);
      // Tags, fields, entries and pictures stay; what mp3::Show said of the stream itself is
      // dropped.
      out.format.clear();
      out.codec.clear();
      out.properties = {};
      return out;
    }
    default: return mp3::Show(file, options, l.wave);
  }
}

// The view points into the caller's buffer and holds only until that is used again, so callers
// copy it into a string at once. The longest 64-bit number takes 20 characters with its sign, so
// 24 are enough.
std::string_view Digits(char (&room)[24], std::int64_t n) {
  return std::string_view(room, static_cast<std::size_t>(std::to_chars(room, room + sizeof room, n).ptr - room));
}

// The listing as variables, in the order they are set.
void Put(FileInfo& info, Listing& l, std::int64_t size, const ReadOptions& options) {
  // The 16 are TAGS and the fifteen values from VALID to BITSPERSAMPLE; a new value needs this
  // number raised. The names are kept as views, so each must outlive the FileInfo, as literals do.
  info.values.reserve(kNamedCount + 16);  // every value, no growing
  // With lists asked for, ListOf still reads the fields further down, so the values are copied
  // here; otherwise they can be moved.
  for (std::size_t i = 0; i < kNamedCount; ++i)
    info.values.emplace_back(kNamedNames[i], options.lists ? l.fields.value[i] : std::move(l.fields.value[i]));
  info.values.emplace_back("TAGS", std::move(l.tags));
  auto add = [&](std::string name, std::string value) { info.lists.emplace_back(std::move(name), std::move(value)); };
  if (options.lists) {
    for (std::size_t i = 0; i < kNamedCount; ++i) {
      if (!IsList(static_cast<Named>(i))) continue;
      std::vector<std::string> list = l.fields.ListOf(static_cast<Named>(i));
      std::string name(kNamedNames[i]);
      // Element 0 holds the count and the values follow from 1: a field NAME with values A and B
      // gives NAME.0 = 2, NAME.1 = A, NAME.2 = B. An empty list still gives its count, 0.
      add(name + ".0", std::to_string(list.size()));
      for (std::size_t k = 0; k < list.size(); ++k) add(name + "." + std::to_string(k + 1), std::move(list[k]));
    }
  }
  if (options.frames) {
    add("FRAME.0", std::to_string(l.entries.size()));
    for (std::size_t k = 0; k < l.entries.size(); ++k) {
      std::string at = "FRAME." + std::to_string(k + 1) + ".";
      add(at + "ID", std::move(l.entries[k].id));
      add(at + "DESC", std::move(l.entries[k].desc));
      add(at + "LANG", std::move(l.entries[k].lang));
      add(at + "TEXT", std::move(l.entries[k].text));
      add(at + "SIZE", std::to_string(l.entries[k].size));
    }
  }
  if (options.pictures) {
    add("PICTURE.0", std::to_string(l.pictures.size()));
    for (std::size_t k = 0; k < l.pictures.size(); ++k) {
      std::string at = "PICTURE." + std::to_string(k + 1) + ".";
      add(at + "TYPE", std::to_string(l.pictures[k].type));
      add(at + "MIME", std::move(l.pictures[k].mime));
      add(at + "DESC", std::move(l.pictures[k].desc));
      add(at + "SIZE", std::to_string(l.pictures[k].size));
    }
  }
  const Properties& p = l.properties;
  char room[24];
  // A property that is unknown, or belongs to an invalid stream, still gets its name with an empty
  // value, so the set of variables is the same for each file read.
  auto number = [&](std::string_view name, const std::optional<std::int64_t>& n) {
    info.values.emplace_back(name, p.valid && n ? Digits(room, *n) : std::string_view());
  };
  auto text = [&](std::string_view name, const std::optional<std::string>& t) {
    info.values.emplace_back(name, p.valid && t ? *t : std::string());
  };
  info.values.emplace_back("VALID", p.valid ? "1" : "2");
  text("MPEGVERSION", p.mpeg_version);
  number("LAYER", p.layer);
  number("SAMPLERATE", p.sample_rate);
  number("CHANNELS", p.channels);
  text("CHANNELMODE", p.channel_mode);
  // Three states: "1" for variable, "2" for constant, empty when not known.
  info.values.emplace_back("VBR", p.valid && p.vbr ? (*p.vbr ? "1" : "2") : "");
  number("BITRATE", p.bitrate);
  number("FRAMES", p.frames);
  // The duration as printf's "%.3f" gives it (to_chars rounds the same
  // way), without the cost of printf.
  char duration[32];
  // 185.2347 becomes "185.235". The 0 for a missing duration only gives the call something to
  // convert, as the test below then shows an empty text. A number too long for the buffer sets ec
  // and is shown empty too.
  auto [end, ec] = std::to_chars(duration, duration + sizeof duration, p.duration.value_or(0), std::chars_format::fixed, 3);
  info.values.emplace_back("DURATION", p.valid && p.duration && ec == std::errc()
                                           ? std::string_view(duration, static_cast<std::size_t>(end - duration))
                                           : std::string_view());
  number("AUDIOSTART", p.audio_start);
  // The file's size does not depend on the stream being valid, so it skips the test that number
  // makes.
  info.values.emplace_back("SIZE", Digits(room, size));
  info.values.emplace_back("FORMAT", std::move(l.format));
  info.values.emplace_back("CODEC", std::move(l.codec));
  number("BITSPERSAMPLE", p.bits);
}

// One whole pass over the file. `moved` is set only when the pass succeeds, so a failed first pass
// is final and is not tried again.
FileInfo ReadOnce(const std::string& path, const ReadOptions& options, bool& moved) {
  FileInfo info;
  RandomAccessFile file(path);
  // The enum's number goes out as the status code, so its values have to agree with those listed
  // at FileInfo::status. Values and lists are emptied so that no half result goes with an error.
  auto failed = [&] {
    info.status = static_cast<int>(file.status());
    info.reason = Status(file.status(), file.error());
    info.values.clear();
    info.lists.clear();
    return info;
  };
  if (file.status() != RandomAccessFile::Status::kOk) return failed();
  std::optional<Located> located = Locate(file);
  std::optional<Listing> listing = located ? Show(file, *located, options) : std::nullopt;
  // A listing alone proves nothing: a reader may take a failed read for missing data and carry on,
  // so the status is asked once more.
  if (!listing || file.status() != RandomAccessFile::Status::kOk) return failed();
  // Asked after the readers are done, so that a change at any time during their reads counts; Put
  // works from memory alone.
  moved = file.Moved();
  Put(info, *listing, file.size(), options);
  if (options.fields) {
    const std::vector<std::string>& asked = *options.fields;
    // Names must match exactly. What is left keeps its order, and the lists are not filtered,
    // since their own options choose them.
    std::erase_if(info.values, [&](const auto& v) { return std::find(asked.begin(), asked.end(), v.first) == asked.end(); });
  }
  // These count the current pass only; after a second pass the first one's reads are not included.
  info.reads = file.reads();
  info.bytes_read = file.bytes_read();
  info.inflated = file.inflated();
  return info;
}

}  // namespace

// Two passes at most: the second result is returned even if the file moved again, so a file under
// constant writing cannot hold the caller here.
FileInfo ReadFileInfo(const std::string& path, const ReadOptions& options) {
  bool moved = false;
  FileInfo info = ReadOnce(path, options, moved);
  if (moved) info = ReadOnce(path, options, moved);
  return info;
}

}  // namespace audio
