/*
 * Describes one MPEG audio file as a list of named text values. ReadFileInfo reads the ID3v2 tag
 * at the front, then an ID3v1 block in the last 128 bytes, and merges the two field by field. The
 * tags also bound the stretch in which the first audio frame is looked for, so they have to be
 * read before the stream. The file's status is checked after opening, after the tags and after the
 * stream search, and a failure at one of these points returns a reason and no values.
 */
#include "mpeg/info.h"

#include <cstdio>

#include "mpeg/audio/mpeg_frame.h"
#include "mpeg/audio/random_access.h"
#include "mpeg/frame_header.h"

namespace mpeg {

namespace {

// How far past the tags the first frame is looked for: never the whole file.
constexpr std::int64_t kSearchSpan = 64 * 1024;

// An ID3v1 text field: up to its first zero byte, spaces trimmed.
std::string_view V1Field(std::string_view block, std::size_t at, std::size_t width) {
  // A field without a zero byte keeps its full width, since substr takes npos as "the rest". The
  // view points into block, which must outlive it.
  std::string_view f = block.substr(at, width);
  f = f.substr(0, f.find('\0'));
  while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
  return f;
}

std::string Status(RandomAccessFile::Status s) {
  switch (s) {
    case RandomAccessFile::Status::kNotFound: return "not found";
    case RandomAccessFile::Status::kNotRegular: return "not a regular file";
    case RandomAccessFile::Status::kCannotOpen: return "cannot open";
    default: return "read error";
  }
}

}  // namespace

FileInfo ReadFileInfo(const std::string& path, id3v2::EightBit how) {
  FileInfo info;
  RandomAccessFile file(path);
  // Empties the values, so an error found late does not leave half a result. The read counters are
  // not filled in on this way out.
  auto failed = [&] {
    info.status = static_cast<int>(file.status());
    info.reason = Status(file.status());
    info.values.clear();
    return info;
  };
  if (file.status() != RandomAccessFile::Status::kOk) return failed();
  const std::int64_t size = file.size();

  std::string tags;
  id3v2::Fields v2;
  std::int64_t audio_from = 0;
  if (std::optional<id3v2::Header> h = id3v2::ParseHeader(file.Read(0, 10))) {
    v2 = id3v2::ReadFrames(file, *h, how);
    audio_from = h->total();
    tags = "ID3v2." + std::to_string(h->major);
  }

  id3v2::Fields v1;
  std::int64_t audio_end = size;
  if (size >= 128) {
    std::string block(file.Read(size - 128, 128));
    if (block.size() == 128 && block.compare(0, 3, "TAG") == 0) {
      // Cuts the tag off the range searched, so its bytes are not taken for audio.
      audio_end = size - 128;
      auto text = [&](std::size_t at, std::size_t width) -> std::optional<std::string> {
        std::string_view f = V1Field(block, at, width);
        if (f.empty()) return std::nullopt;
        return id3v2::EightBitToUtf8(f, how);
      };
      // ID3v1.1 takes the comment's last two bytes: a zero at 125 and the track at 126. A track of
      // zero therefore counts as plain ID3v1 with a 30-byte comment.
      bool v11 = block[125] == '\0' && block[126] != '\0';
      v1.title = text(3, 30);
      v1.artist = text(33, 30);
      v1.album = text(63, 30);
      v1.year = text(93, 4);
      v1.comment = text(97, v11 ? 28 : 30);
      if (v11) v1.track = std::to_string(static_cast<unsigned char>(block[126]));
      std::string_view genre = id3v2::GenreName(static_cast<unsigned char>(block[127]));
      if (!genre.empty()) v1.genre = std::string(genre);
      tags += std::string(tags.empty() ? "" : " ") + (v11 ? "ID3v1.1" : "ID3v1");
    }
  }
  if (file.status() != RandomAccessFile::Status::kOk) return failed();

  // ID3v2 wins, but an empty value there gives way to ID3v1.
  auto pick = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a && !a->empty()) return *a;
    return b ? *b : std::string();
  };
  std::string track = pick(v2.track, v1.track), tracks;
  if (std::size_t slash = track.find('/'); slash != std::string::npos) {
    // Copied before the resize cuts it off: "05/12" leaves "05" in track and "12" in tracks.
    tracks = track.substr(slash + 1);
    track.resize(slash);
  }
  // "05" is track 5, as players show it.
  auto number = [](std::string& s) {
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    // Keeps at least one digit: in "000" no other digit is found, and the minimum with size - 1
    // erases two and leaves "0".
    if (digits) s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
  };
  number(track);
  number(tracks);
  info.values = {
      {"TITLE", pick(v2.title, v1.title)},     {"ARTIST", pick(v2.artist, v1.artist)},
      {"ALBUM", pick(v2.album, v1.album)},     {"YEAR", pick(v2.year, v1.year)},
      {"TRACK", track},                        {"TRACKS", tracks},
      {"GENRE", pick(v2.genre, v1.genre)},     {"COMMENT", pick(v2.comment, v1.comment)},
      {"TAGS", tags},
  };

  std::optional<std::int64_t> riff = audio::RiffDataStart(file);
  // In a RIFF file the search starts at its data, whatever the ID3v2 tag said.
  std::optional<audio::StreamInfo> stream =
      audio::FindStream(file, riff ? *riff : audio_from, kSearchSpan, audio_end);
  if (file.status() != RandomAccessFile::Status::kOk) return failed();
  if (stream) {
    const audio::FrameHeader& h = stream->first;
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f", stream->duration);
    info.values.insert(info.values.end(), {
        {"VALID", "1"},
        {"MPEGVERSION", h.version_code == 3 ? "1" : h.version_code == 2 ? "2" : "2.5"},
        {"LAYER", std::to_string(h.layer)},
        {"SAMPLERATE", std::to_string(h.sample_rate)},
        {"CHANNELS", h.channel_mode == 3 ? "1" : "2"},
        {"CHANNELMODE", std::string(kChannelModes[static_cast<std::size_t>(h.channel_mode)])},
        {"VBR", stream->vbr ? "1" : "2"},
        {"BITRATE", std::to_string(stream->bitrate)},
        {"FRAMES", std::to_string(stream->frames)},
        {"DURATION", duration},
        {"AUDIOSTART", std::to_string(stream->audio_start)},
    });
  } else {
    // Finding no stream is not a failure. The same keys follow in the same order as above, so a
    // caller gets one set of names either way.
    info.values.insert(info.values.end(), {{"VALID", "2"}, {"MPEGVERSION", ""}, {"LAYER", ""}, {"SAMPLERATE", ""},
                                           {"CHANNELS", ""}, {"CHANNELMODE", ""}, {"VBR", ""}, {"BITRATE", ""},
                                           {"FRAMES", ""}, {"DURATION", ""}, {"AUDIOSTART", ""}});
  }
  info.values.push_back({"SIZE", std::to_string(size)});
  info.reads = file.reads();
  info.bytes_read = file.bytes_read();
  return info;
}

}  // namespace mpeg
