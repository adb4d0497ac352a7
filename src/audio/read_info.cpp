#include "audio/read_info.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "audio/mpeg_audio/frames.h"
#include "audio/core/random_access.h"
#include "mpeg/frame_header.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/tag.h"
#include "audio/core/options.h"
#include "audio/core/named_fields.h"
#include "audio/formats/ape.h"
#include "audio/formats/other.h"

namespace audio {

namespace {

// How far past the tags the first frame is looked for: never the whole file.
constexpr std::int64_t kSearchSpan = 64 * 1024;
// Tags one after another at the start (some players write a second one
// before the first): each is passed over to reach the audio.
constexpr int kMaxTags = 16;

std::string Status(RandomAccessFile::Status s, int error) {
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

// The named fields as variables, and their lists when asked for.
void PutNamed(FileInfo& info, NamedFields& shown, bool lists) {
  for (std::size_t i = 0; i < kNamedCount; ++i)
    info.values.emplace_back(kNamedNames[i], lists ? shown.value[i] : std::move(shown.value[i]));
}

void PutLists(FileInfo& info, const NamedFields& shown) {
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    if (!IsList(static_cast<Named>(i))) continue;
    std::vector<std::string> list = shown.ListOf(static_cast<Named>(i));
    std::string name(kNamedNames[i]);
    info.lists.emplace_back(name + ".0", std::to_string(list.size()));
    for (std::size_t k = 0; k < list.size(); ++k) info.lists.emplace_back(name + "." + std::to_string(k + 1), std::move(list[k]));
  }
}

std::string_view Digits(char (&room)[24], std::int64_t n) {
  return std::string_view(room, static_cast<std::size_t>(std::to_chars(room, room + sizeof room, n).ptr - room));
}

// A file in another container: its own tags and properties, under the
// same names (those of MPEG audio alone are empty).
FileInfo ReadOther(RandomAccessFile& file, formats::Container container, std::int64_t at, std::string id3_tags,
                   const ReadOptions& options) {
  FileInfo info;
  const bool items = options.frames;
  std::optional<formats::OtherInfo> other;
  switch (container) {
    case formats::Container::kFlac: other = formats::ReadFlac(file, at, items); break;
    case formats::Container::kOgg: other = formats::ReadOgg(file, at, items); break;
    case formats::Container::kMp4: other = formats::ReadMp4(file, at, items); break;
    default: other = formats::ReadWav(file, items, options.how); break;
  }
  if (!other) {
    // Not readable after all: nothing but its name and size.
    other.emplace();
    other->format = container == formats::Container::kFlac ? "flac"
                    : container == formats::Container::kOgg ? "ogg"
                    : container == formats::Container::kMp4 ? "mp4"
                                                            : "wav";
  }
  info.values.reserve(kNamedCount + 16);
  PutNamed(info, other->fields, options.lists);
  std::string tags = std::move(id3_tags);
  if (!other->tags.empty()) tags += (tags.empty() ? "" : " ") + other->tags;
  info.values.emplace_back("TAGS", std::move(tags));
  if (options.lists) PutLists(info, other->fields);
  if (options.frames) {
    info.lists.emplace_back("FRAME.0", std::to_string(other->items.size()));
    for (std::size_t k = 0; k < other->items.size(); ++k) {
      std::string at_ = "FRAME." + std::to_string(k + 1) + ".";
      info.lists.emplace_back(at_ + "ID", std::move(other->items[k].key));
      info.lists.emplace_back(at_ + "DESC", "");
      info.lists.emplace_back(at_ + "LANG", "");
      info.lists.emplace_back(at_ + "TEXT", std::move(other->items[k].text));
      info.lists.emplace_back(at_ + "SIZE", std::to_string(other->items[k].size));
    }
  }
  if (options.pictures) {
    info.lists.emplace_back("PICTURE.0", std::to_string(other->pictures.size()));
    for (std::size_t k = 0; k < other->pictures.size(); ++k) {
      std::string at_ = "PICTURE." + std::to_string(k + 1) + ".";
      info.lists.emplace_back(at_ + "TYPE", std::to_string(other->pictures[k].type));
      info.lists.emplace_back(at_ + "MIME", std::move(other->pictures[k].mime));
      info.lists.emplace_back(at_ + "DESC", std::move(other->pictures[k].desc));
      info.lists.emplace_back(at_ + "SIZE", std::to_string(other->pictures[k].size));
    }
  }
  char room[24];
  const bool v = other->valid;
  info.values.emplace_back("VALID", v ? "1" : "2");
  info.values.emplace_back("MPEGVERSION", "");
  info.values.emplace_back("LAYER", "");
  info.values.emplace_back("SAMPLERATE", v ? Digits(room, other->sample_rate) : "");
  info.values.emplace_back("CHANNELS", v ? Digits(room, other->channels) : "");
  info.values.emplace_back("CHANNELMODE", "");
  info.values.emplace_back("VBR", "");
  info.values.emplace_back("BITRATE", v && other->bitrate > 0 ? Digits(room, other->bitrate) : "");
  info.values.emplace_back("FRAMES", "");
  char duration[32];
  auto [end, ec] = std::to_chars(duration, duration + sizeof duration, other->duration, std::chars_format::fixed, 3);
  info.values.emplace_back("DURATION", v && ec == std::errc() ? std::string_view(duration, static_cast<std::size_t>(end - duration)) : "");
  info.values.emplace_back("AUDIOSTART", "");
  info.values.emplace_back("SIZE", Digits(room, file.size()));
  info.values.emplace_back("FORMAT", std::move(other->format));
  info.values.emplace_back("CODEC", std::move(other->codec));
  info.values.emplace_back("BITSPERSAMPLE", v && other->bits > 0 ? Digits(room, other->bits) : "");
  info.reads = file.reads();
  info.bytes_read = file.bytes_read();
  return info;
}

}  // namespace

std::optional<ReadOptions> ParseReadOptions(std::string_view text) {
  ReadOptions o;
  bool how_given = false;
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word(text.substr(at, end - at));
    at = end;
    if (word.empty()) continue;
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "lists" || word == "full") o.lists = true;
    if (word == "frames" || word == "full") o.frames = true;
    if (word == "pictures" || word == "full") o.pictures = true;
    if (word == "lists" || word == "frames" || word == "pictures" || word == "full") continue;
    std::optional<id3v2::EightBit> how = ParseEightBit(word);
    if (!how || how_given) return std::nullopt;
    o.how = *how;
    how_given = true;
  }
  return o;
}

FileInfo ReadFileInfo(const std::string& path, const ReadOptions& options) {
  id3v2::EightBit how = options.how;
  FileInfo info;
  RandomAccessFile file(path);
  auto failed = [&] {
    info.status = static_cast<int>(file.status());
    info.reason = Status(file.status(), file.error());
    info.values.clear();
    info.lists.clear();
    return info;
  };
  if (file.status() != RandomAccessFile::Status::kOk) return failed();
  const std::int64_t size = file.size();

  std::string tags;
  id3v2::TagFields v2;
  std::optional<id3v2::Tag> first;
  std::int64_t audio_from = 0;
  for (int n = 0; n < kMaxTags; ++n) {
    std::optional<id3v2::Header> h = id3v2::ParseHeader(file.Read(audio_from, 10));
    if (!h) break;
    if (n == 0) first = id3v2::ReadTag(file, 0);
    tags += (tags.empty() ? "ID3v2." : " ID3v2.") + std::to_string(h->major);
    audio_from += h->total();
  }

  // Another container after the tags (FLAC files may have ID3v2 before
  // theirs): read by its own rules.
  formats::Container c = formats::Sniff(file, audio_from);
  // A RIFF/WAVE file of PCM and the like; MPEG audio in RIFF, or a format
  // chunk that says nothing known, has its frames looked for below.
  const std::optional<formats::RiffLayout> riff_layout = audio_from == 0 ? formats::ReadRiffLayout(file) : std::nullopt;
  if (const std::optional<std::uint32_t> wav = riff_layout ? riff_layout->format_tag : std::nullopt;
      wav && (*wav == 1 || *wav == 2 || *wav == 3 || *wav == 6 || *wav == 7 || *wav == 0x11))
    c = formats::Container::kWav;
  // MPEG audio in RIFF keeps its ID3v2 tag in an "id3 " chunk.
  if (riff_layout && riff_layout->format_tag && riff_layout->id3_at && c == formats::Container::kNone && !first) {
    first = id3v2::ReadTag(file, *riff_layout->id3_at);
    if (first) tags = "ID3v2." + std::to_string(first->header.major);
  }
  if (c != formats::Container::kNone) {
    FileInfo other = ReadOther(file, c, audio_from, std::move(tags), options);
    if (file.status() != RandomAccessFile::Status::kOk) return failed();
    return other;
  }

  std::string v1_block;
  std::int64_t audio_end = size;
  if (size >= 128) {
    std::string_view block = file.Read(size - 128, 128);
    if (block.size() == 128 && block.substr(0, 3) == "TAG") {
      audio_end = size - 128;
      v1_block = block;
    }
  }
  // An APEv2 tag before the ID3v1 block (or at the end): its fields where
  // the ID3v2 tag has none, before the ID3v1 block's.
  std::optional<formats::ApeTag> ape = formats::ReadApe(file, audio_end, audio_from);
  if (ape) {
    audio_end = ape->at;
    tags += std::string(tags.empty() ? "" : " ") + "APEv2";
  }
  if (!v1_block.empty()) tags += std::string(tags.empty() ? "" : " ") + (IsV11(v1_block) ? "ID3v1.1" : "ID3v1");
  // One reading for all the file's 8-bit text, decided on all of it.
  how = DecideReading(how, first && how == id3v2::EightBit::kAuto ? id3v2::EightBitTexts(file, *first) : std::vector<std::string>(),
                      v1_block);
  if (first) v2 = id3v2::ReadFields(file, *first, how);
  id3v2::TagFields v1;
  if (!v1_block.empty()) v1 = ReadV1(v1_block, how);
  if (ape) {
    for (std::size_t f = 0; f < id3v2::kFieldCount; ++f)
      if (ape->fields.value[f]) v1.value[f] = std::move(ape->fields.value[f]);
  }
  if (file.status() != RandomAccessFile::Status::kOk) return failed();

  NamedFields shown = Show(std::move(v2), std::move(v1));
  info.values.reserve(kNamedCount + 16);  // every value, no growing
  PutNamed(info, shown, options.lists);
  const bool tags_seen = !tags.empty();
  info.values.emplace_back("TAGS", std::move(tags));
  // The lists asked for, named as REXX compound variables under the stem.
  auto add = [&](std::string name, std::string value) { info.lists.emplace_back(std::move(name), std::move(value)); };
  if (options.lists) PutLists(info, shown);
  if (options.frames) {
    std::vector<id3v2::FrameEntry> frames = first ? id3v2::ListFrames(file, *first, how) : std::vector<id3v2::FrameEntry>();
    add("FRAME.0", std::to_string(frames.size()));
    for (std::size_t k = 0; k < frames.size(); ++k) {
      std::string at = "FRAME." + std::to_string(k + 1) + ".";
      add(at + "ID", std::move(frames[k].id));
      add(at + "DESC", std::move(frames[k].desc));
      add(at + "LANG", std::move(frames[k].lang));
      add(at + "TEXT", std::move(frames[k].text));
      add(at + "SIZE", std::to_string(frames[k].size));
    }
  }
  if (options.pictures) {
    std::vector<id3v2::PictureEntry> pictures =
        first ? id3v2::ListPictures(file, *first, how) : std::vector<id3v2::PictureEntry>();
    add("PICTURE.0", std::to_string(pictures.size()));
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      std::string at = "PICTURE." + std::to_string(k + 1) + ".";
      add(at + "TYPE", std::to_string(pictures[k].type));
      add(at + "MIME", std::move(pictures[k].mime));
      add(at + "DESC", std::move(pictures[k].desc));
      add(at + "SIZE", std::to_string(pictures[k].size));
    }
  }

  std::optional<std::int64_t> riff = mpeg_audio::RiffDataStart(file);
  // The audio of a RIFF file ends with its data chunk (chunks after it,
  // an "id3 " chunk say, are no audio).
  if (riff && riff_layout && riff_layout->data_end) audio_end = std::min(audio_end, *riff_layout->data_end);
  std::optional<mpeg_audio::StreamInfo> stream =
      mpeg_audio::FindStream(file, riff ? *riff : audio_from, kSearchSpan, audio_end);
  if (file.status() != RandomAccessFile::Status::kOk) return failed();
  if (stream) {
    const mpeg_audio::FrameHeader& h = stream->first;
    // The duration as printf's "%.3f" gives it (to_chars rounds the same
    // way), without the cost of printf.
    char duration[32];
    auto [end, ec] = std::to_chars(duration, duration + sizeof duration, stream->duration, std::chars_format::fixed, 3);
    auto put = [&](std::string_view name, std::string_view value) { info.values.emplace_back(name, value); };
    auto number = [&](std::string_view name, std::int64_t n) {
      char digits[24];
      put(name, std::string_view(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, n).ptr - digits)));
    };
    put("VALID", "1");
    put("MPEGVERSION", h.version_code == 3 ? "1" : h.version_code == 2 ? "2" : "2.5");
    number("LAYER", h.layer);
    number("SAMPLERATE", h.sample_rate);
    put("CHANNELS", h.channel_mode == 3 ? "1" : "2");
    put("CHANNELMODE", mpeg::kChannelModes[static_cast<std::size_t>(h.channel_mode)]);
    put("VBR", stream->vbr ? "1" : "2");
    number("BITRATE", stream->bitrate);
    number("FRAMES", stream->frames);
    put("DURATION", ec == std::errc() ? std::string_view(duration, static_cast<std::size_t>(end - duration)) : "");
    number("AUDIOSTART", stream->audio_start);
  } else {
    info.values.emplace_back("VALID", "2");
    for (std::string_view name : {"MPEGVERSION", "LAYER", "SAMPLERATE", "CHANNELS", "CHANNELMODE", "VBR", "BITRATE",
                                  "FRAMES", "DURATION", "AUDIOSTART"})
      info.values.emplace_back(name, std::string());
  }
  info.values.push_back({"SIZE", std::to_string(size)});
  // MPEG audio, in a RIFF/WAVE file or not; a file with neither a stream
  // nor a tag is of no known format.
  const bool known = stream || tags_seen;
  info.values.emplace_back("FORMAT", riff ? "wav" : known ? "mp3" : "");
  info.values.emplace_back("CODEC", !stream ? "" : stream->first.layer == 3 ? "mp3" : stream->first.layer == 2 ? "mp2" : "mp1");
  info.values.emplace_back("BITSPERSAMPLE", "");
  info.reads = file.reads();
  info.bytes_read = file.bytes_read();
  return info;
}

}  // namespace audio
