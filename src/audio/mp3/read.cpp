#include <algorithm>

#include "audio/ape/ape.h"
#include "audio/id3v1/block.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/tag.h"
#include "audio/mp3/mp3.h"
#include "audio/id3/shown.h"
#include "audio/mpeg_audio/frames.h"
#include "mpeg/frame_header.h"

namespace audio::mp3 {

namespace {

// How far past the tags the first frame is looked for: never the whole file.
constexpr std::int64_t kSearchSpan = 64 * 1024;

void PutStream(const mpeg_audio::StreamInfo& s, Properties& p) {
  const mpeg_audio::FrameHeader& h = s.first;
  p.valid = true;
  p.mpeg_version = h.version_code == 3 ? "1" : h.version_code == 2 ? "2" : "2.5";
  p.layer = h.layer;
  p.sample_rate = h.sample_rate;
  p.channels = h.channel_mode == 3 ? 1 : 2;
  p.channel_mode = std::string(mpeg::kChannelModes[static_cast<std::size_t>(h.channel_mode)]);
  p.vbr = s.vbr;
  p.bitrate = s.bitrate;
  p.frames = s.frames;
  p.duration = s.duration;
  p.audio_start = s.audio_start;
}

}  // namespace

std::optional<std::int64_t> TagAt(RandomAccessFile& file, const std::optional<riff::Wave>& wave) {
  if (id3v2::ParseHeader(file.Read(0, 10))) return 0;
  if (wave && wave->format_tag && wave->id3_at) return *wave->id3_at;
  return std::nullopt;
}

Listing Show(RandomAccessFile& file, const ReadOptions& options, const std::optional<riff::Wave>& wave) {
  Listing out;
  const std::int64_t size = file.size();
  std::optional<id3v2::Tag> first;
  std::int64_t audio_from = 0;
  for (int n = 0; n < kMaxTags; ++n) {
    std::optional<id3v2::Header> h = id3v2::ParseHeader(file.Read(audio_from, 10));
    if (!h) break;
    if (n == 0) first = id3v2::ReadTag(file, 0);
    out.tags += (out.tags.empty() ? "ID3v2." : " ID3v2.") + std::to_string(h->major);
    audio_from += h->total();
  }
  // MPEG audio in RIFF keeps its ID3v2 tag in an "id3 " chunk.
  if (!first && wave && wave->format_tag && wave->id3_at) {
    first = id3v2::ReadTag(file, *wave->id3_at);
    if (first) out.tags = "ID3v2." + std::to_string(first->header.major);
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
  std::optional<ape::Tag> ape = ape::Read(file, audio_end, audio_from);
  if (ape) {
    audio_end = ape->at;
    out.tags += std::string(out.tags.empty() ? "" : " ") + "APEv2";
  }
  if (!v1_block.empty()) out.tags += std::string(out.tags.empty() ? "" : " ") + (id3v1::IsV11(v1_block) ? "ID3v1.1" : "ID3v1");
  // One reading for all the file's 8-bit text, decided on all of it.
  const EightBit how = id3::DecideReading(
      options.how, first && options.how == EightBit::kAuto ? id3v2::EightBitTexts(file, *first) : std::vector<std::string>(),
      v1_block);
  id3v2::TagFields v2, v1;
  if (first) v2 = id3v2::ReadFields(file, *first, how);
  if (!v1_block.empty()) v1 = id3v1::Read(v1_block, how);
  if (ape)
    for (std::size_t f = 0; f < id3v2::kFieldCount; ++f)
      if (ape->fields.value[f]) v1.value[f] = std::move(ape->fields.value[f]);
  out.fields = id3::Show(std::move(v2), std::move(v1));
  if (first && options.frames)
    for (id3v2::FrameEntry& e : id3v2::ListFrames(file, *first, how))
      out.entries.push_back({std::move(e.id), std::move(e.desc), std::move(e.lang), std::move(e.text), e.size});
  if (first && options.pictures)
    for (id3v2::PictureEntry& p : id3v2::ListPictures(file, *first, how))
      out.pictures.push_back({p.type, std::move(p.mime), std::move(p.desc), p.size});

  const std::optional<std::int64_t> riff = wave ? wave->data_at : std::nullopt;
  // The audio of a RIFF file ends with its data chunk (chunks after it,
  // an "id3 " chunk say, are no audio).
  if (riff && wave->data_end) audio_end = std::min(audio_end, *wave->data_end);
  std::optional<mpeg_audio::StreamInfo> stream = mpeg_audio::FindStream(file, riff ? *riff : audio_from, kSearchSpan, audio_end);
  if (stream) PutStream(*stream, out.properties);
  // MPEG audio, in a RIFF/WAVE file or not; a file with neither a stream
  // nor a tag is of no known format.
  out.format = riff ? "wav" : stream || !out.tags.empty() ? "mp3" : "";
  out.codec = !stream ? "" : stream->first.layer == 3 ? "mp3" : stream->first.layer == 2 ? "mp2" : "mp1";
  return out;
}

}  // namespace audio::mp3
