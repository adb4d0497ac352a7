// The MP3 writer: the new ID3v2 tag, the audio byte for byte, an APEv2 tag
// and the ID3v1 block as the request leaves them, laid out as pieces of
// the old file and new bytes for the one write pipeline. Frames the tag
// keeps at their places stay old pieces, so that a tag that fits its old
// space is written in place from the first byte that changes.
#include <algorithm>
#include <memory>

#include "audio/id3v1/block.h"
#include "audio/id3v2/edit.h"
#include "audio/mp3/mp3.h"
#include "audio/id3/shown.h"
#include "audio/mp3/tag_plan.h"
#include "audio/mpeg_audio/frames.h"

namespace audio::mp3 {

namespace {

// Reads what the write rests on: the ID3v2 tag, walked to its end, and
// the fields as mpgReadInfo shows them.
std::optional<WriteResult> Probe(Old& old, const WriteOptions& options, const std::optional<riff::Wave>& wave) {
  RandomAccessFile& file = old.file;
  old.tag = id3v2::ReadTag(file, 0);
  if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
  if (old.tag && old.tag->clean && old.tag->end > old.size) {
    old.tag->clean = false;
    old.tag->damage = "its footer is missing";
  }
  // A tag whose size runs over an ID3v1 block ending the file: one of them
  // lies, and a write in place would take the block for padding.
  if (old.tag && old.tag->clean && old.size >= 128 && old.tag->end > old.size - 128) {
    std::string_view block = file.Read(old.size - 128, 128);
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (block.size() == 128 && block.substr(0, 3) == "TAG") {
      old.tag->clean = false;
      old.tag->damage = "it runs over the ID3v1 block at the end of the file";
    }
  }
  if (old.tag && !old.tag->clean)
    return Fail(11, "the ID3v2 tag cannot be read to its end (" + old.tag->damage + "); it is left as it is");
  old.audio_from = old.tag ? old.tag->end : 0;
  old.audio_end = old.size;
  old.how = options.how;
  // Under kAuto the tag's 8-bit text is decided with the block's, as the
  // reader decides it, so that what is read and written back compares equal.
  if (old.tag && old.how == EightBit::kAuto) {
    old.eight_bit = id3v2::EightBitTexts(file, *old.tag);
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
  }
  if (!old.tag) {
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
    // Nothing to carry: only an MPEG audio file gets a tag put in front.
    // Frames only inside ID3v1 blocks stacked at the end are no audio.
    const bool found = !wave && mpeg_audio::FindStream(file, 0, 64 * 1024, old.audio_end - old.v1_stacked).has_value();
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (!found) return Fail(10, wave ? "a RIFF/WAVE file: its tags are not ID3v2 at the start" : "not an MPEG audio file");
  }
  if (old.tag) old.v2_fields = id3v2::ReadFields(file, *old.tag, old.how);
  if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
  old.shown = id3::Show(old.v2_fields, old.v1_fields);
  return std::nullopt;
}

// Whether the padding after the old frames holds only zero bytes (a tagger
// may leave an older tag's bytes there, which must go: after the new frames
// readers must find padding).
std::optional<bool> CleanPadding(Old& old) {
  const id3v2::Tag& tag = *old.tag;
  const std::int64_t body_end = tag.at + 10 + static_cast<std::int64_t>(tag.header.size);
  for (std::int64_t at = tag.frames_end; at < body_end;) {
    std::string_view padding = old.file.Read(at, static_cast<std::size_t>(std::min<std::int64_t>(body_end - at, 64 * 1024)));
    if (padding.empty()) return std::nullopt;
    if (padding.find_first_not_of('\0') != std::string_view::npos) return false;
    at += static_cast<std::int64_t>(padding.size());
  }
  return true;
}

// The writer's model and its plan, kept for as long as the pieces that
// make frames need them.
struct State {
  explicit State(RandomAccessFile& file) : old(file) {}
  Old old;
  TagPlan t;
};

// The tag's pieces: each frame that stays where it was an old piece, the
// others made as they are written; then the header and the padding. In
// the old tag's space when the new frames fit it (the same version, no
// footer), else with kNewPadding after them.
std::optional<WriteResult> TagPieces(const std::shared_ptr<State>& state, Plan& plan) {
  Old& old = state->old;
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  const id3v2::OutTag& out = state->t.out;
  const std::uint64_t frames = id3v2::FramesSize(tag, out);
  const bool fits = tag && out.major == tag->header.major && !tag->header.footer() &&
                    10 + static_cast<std::int64_t>(frames) <= tag->end - tag->at;
  // A tag that grows before audio of some size gets the padding that moves
  // the audio by whole blocks, which file systems that share blocks then
  // share instead of copying.
  std::uint64_t room = kNewPadding;
  if (!fits && old.audio_end - old.audio_from >= kShareFrom) {
    const auto shared = static_cast<std::uint64_t>(
        SharingPadding(old.audio_from, 10 + static_cast<std::int64_t>(frames), static_cast<std::int64_t>(kNewPadding)));
    if (10 + frames + shared <= id3v2::kMaxTagSize) room = shared;
  }
  const std::uint64_t total = fits ? static_cast<std::uint64_t>(tag->end - tag->at) : 10 + frames + room;
  const bool header_same = fits && out.flags == tag->header.flags && tag->frames_at == tag->at + 10 &&
                           out.plain_sizes == tag->plain_sizes;
  if (header_same) plan.Old(tag->at, tag->at + 10);
  else plan.New(id3v2::HeaderBytes(out, total));
  for (std::size_t i = 0; i < out.frames.size(); ++i) {
    const id3v2::OutFrame& f = out.frames[i];
    if (id3v2::StoredAsIs(tag, out, f)) {
      const id3v2::FrameRef& o = tag->frames[static_cast<std::size_t>(f.kept)];
      plan.Old(o.at, o.at + o.stored);
      continue;
    }
    plan.Made(id3v2::FramesSize(tag, out, i, i + 1), [state, i](const Put& put) {
      const id3v2::Tag* t = state->old.tag ? &*state->old.tag : nullptr;
      return id3v2::SerializeFrame(&state->old.file, t, state->t.out, state->t.out.frames[i], put);
    });
  }
  const std::int64_t padding = static_cast<std::int64_t>(total - 10 - frames);
  if (!header_same) {
    plan.New(std::string(static_cast<std::size_t>(padding), '\0'));
    return std::nullopt;
  }
  // Padding that stays zero where it was stays an old piece.
  std::optional<bool> clean = CleanPadding(old);
  if (!clean) return ReadFailure(old.file.error());
  const std::int64_t frames_end = tag->at + 10 + static_cast<std::int64_t>(frames);
  const std::int64_t from = *clean ? std::max(frames_end, tag->frames_end) : tag->end;
  plan.New(std::string(static_cast<std::size_t>(from - frames_end), '\0'));
  plan.Old(from, tag->end);
  return std::nullopt;
}

}  // namespace

Planned Write(WriteJob& job) {
  auto state = std::make_shared<State>(job.file);
  Old& old = state->old;
  TagPlan& t = state->t;
  std::optional<riff::Wave> wave = riff::Read(job.file);
  if (wave && !wave->data_at) wave.reset();
  if (std::optional<WriteResult> failed = Probe(old, job.options, wave)) return Refused(*failed);
  if (std::optional<WriteResult> failed = MakePlan(old, job.request, job.options, t)) return Refused(*failed);
  Planned planned;
  Plan& plan = planned.plan;
  // Where the audio ends, and the block kept after it.
  if (std::optional<WriteResult> failed = ReadV1Block(old)) return Refused(*failed);
  if (job.options.remove_id3v2) {
    // Every ID3v2 tag at the start goes, the ones stacked after the first
    // too; the fields the call changes reach only the tags that stay.
    for (int n = old.tag ? 1 : kMaxTags; n < kMaxTags; ++n) {
      std::optional<id3v2::Header> h = id3v2::ParseHeader(job.file.Read(old.audio_from, 10));
      if (!h || h->total() > old.audio_end - old.audio_from) break;
      old.audio_from += h->total();
    }
    if (job.file.status() != RandomAccessFile::Status::kOk) return Refused(ReadError(job.file.error()));
  } else if (t.tag_changed) {
    if (std::optional<WriteResult> failed = TagPieces(state, plan)) return Refused(*failed);
  } else {
    plan.Old(0, old.audio_from);
  }
  // The audio, byte for byte (an APEv2 tag in it anew), then the block.
  const std::int64_t audio_end = old.audio_end - t.cut;
  if (t.ape) {
    plan.Old(old.audio_from, old.ape_tag->at, true);
    plan.New(*t.ape);
    plan.Old(old.ape_tag->end, audio_end, true);
  } else {
    plan.Old(old.audio_from, audio_end, true);
  }
  const std::string& tail = t.keep_v1 ? old.v1 : t.v1;
  if (!old.v1.empty() && tail == old.v1) plan.Old(old.size - 128, old.size);
  else plan.New(tail);
  planned.after = old.shown;
  return planned;
}

}  // namespace audio::mp3
