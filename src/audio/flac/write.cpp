// FLAC's tags written on the model the reader reads: the VORBIS_COMMENT
// block edited among the metadata blocks, which keep their bytes and order;
// PICTURE blocks changed, removed or added. When the blocks fit the room
// the old ones and their padding took, the file keeps its length, padding
// taking up the difference; otherwise the new blocks get padding for later
// edits and the audio frames follow byte for byte.
#include <algorithm>

#include "audio/core/base64.h"
#include "audio/core/bytes.h"
#include "audio/core/picture_request.h"
#include "audio/flac/flac.h"
#include "audio/vorbis/edit.h"

namespace audio::flac {

namespace {

constexpr std::int64_t kMaxBlockSize = (1 << 24) - 1;

std::string Header(int type, bool last, std::int64_t size) {
  return {static_cast<char>(type | (last ? 0x80 : 0)), static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 8 & 0xFF),
          static_cast<char>(size & 0xFF)};
}

// A block of the new metadata: an old one's body, or new bytes.
struct OutBlock {
  int type = 0;
  std::optional<std::size_t> from;  // the old block whose body it keeps
  std::string body;
  std::int64_t size(const Metadata& m) const { return from ? m.blocks[*from].size() : static_cast<std::int64_t>(body.size()); }
};

// The pictures after the request: each PICTURE block's new body (or none
// when it goes), the comment's picture entries to change, and new blocks.
struct PictureWork {
  std::vector<PictureOut> out;
  std::vector<std::optional<std::string>> block_bodies;  // by old block: a new body
  std::vector<bool> block_dropped;
  vorbis::PictureEdits in_comment;
  std::vector<std::string> added;
};

std::optional<WriteResult> DecidePictures(WriteJob& job, const Metadata& m, const std::vector<PictureInfo>& shown,
                                          PictureWork& w) {
  w.block_bodies.resize(m.blocks.size());
  w.block_dropped.assign(m.blocks.size(), false);
  const bool drop = RemovesPictures(job.options);
  if (drop)
    for (const PictureRef& p : m.pictures)
      if (!p.entry) w.block_dropped[p.block] = true;
  const std::vector<PictureInfo>& kept = PicturesKept(job.options, shown);
  if (!PicturesAsked(job.request, kept)) return std::nullopt;
  if (std::optional<WriteResult> failed = ResolvePictures(job.request, kept, kMaxBlockSize - 4096, w.out)) return failed;
  for (const PictureOut& p : w.out) {
    if (!p.changed) continue;
    if (!p.from) {
      w.added.push_back(vorbis::PictureBody(p, {}, *p.data));
      continue;
    }
    const PictureRef& ref = m.pictures[*p.from];
    if (ref.entry) {
      w.in_comment.changed.emplace_back(*ref.entry, &p);
      continue;
    }
    const Block& b = m.blocks[ref.block];
    std::string old(job.file.Read(b.body, static_cast<std::size_t>(b.size())));
    if (static_cast<std::int64_t>(old.size()) < b.size()) return ReadFailure(job.file.error());
    std::string_view data = p.data ? std::string_view(*p.data) : std::string_view(old).substr(ref.head.data_at, ref.head.shown.size);
    w.block_bodies[ref.block] = vorbis::PictureBody(p, old, data);
  }
  for (const std::string& body : w.added)
    if (static_cast<std::int64_t>(body.size()) > kMaxBlockSize) return Fail(13, "a picture larger than a FLAC block holds (16 MB)");
  return std::nullopt;
}

// The comment's new body: the old comment edited (its bytes after the
// last entry kept), or a new one.
std::optional<WriteResult> NewComment(WriteJob& job, const Metadata& m, const Listing& shown, const Changes& changes,
                                      const PictureWork& w, std::string& body, bool& changed) {
  std::string old = vorbis::Serialize("sonotag", {});
  if (m.comment_block) {
    const Block& b = m.blocks[*m.comment_block];
    old.assign(job.file.Read(b.body, static_cast<std::size_t>(b.size())));
    if (static_cast<std::int64_t>(old.size()) < b.size()) return ReadFailure(job.file.error());
  }
  vorbis::MemoryBytes source(old);
  const vorbis::Comment comment = m.comment_block ? m.comment : vorbis::Parse(source, vorbis::Keep::kShown);
  if (std::optional<WriteResult> failed =
          vorbis::Edit(comment, old, shown.fields, changes, job.request, w.in_comment, body))
    return failed;
  body += old.substr(static_cast<std::size_t>(comment.size));
  changed = body != old;
  if (static_cast<std::int64_t>(body.size()) > kMaxBlockSize)
    return Fail(13, "the Vorbis comment would be larger than a FLAC block holds (16 MB)");
  return std::nullopt;
}

// The new blocks in order: the old ones (padding left out, to be made
// anew), the comment replaced or added after STREAMINFO, pictures changed,
// dropped or added after the last picture (or the comment).
std::vector<OutBlock> Arrange(const Metadata& m, const std::string& comment, bool comment_changed, PictureWork& w) {
  std::vector<OutBlock> out;
  std::size_t after = m.comment_block.value_or(0);
  for (const PictureRef& p : m.pictures)
    if (!p.entry) after = std::max(after, p.block);
  for (std::size_t i = 0; i < m.blocks.size(); ++i) {
    const Block& b = m.blocks[i];
    if (b.type == kPadding) {
      // nothing: padding is made anew
    } else if (w.block_dropped[i]) {
      // a picture removed
    } else if (w.block_bodies[i]) {
      out.push_back({kPicture, std::nullopt, std::move(*w.block_bodies[i])});
    } else if (m.comment_block == i && comment_changed) {
      out.push_back({kComment, std::nullopt, comment});
    } else {
      out.push_back({b.type, i, {}});
    }
    if (i == 0 && !m.comment_block && comment_changed) out.push_back({kComment, std::nullopt, comment});
    if (i == after)
      for (std::string& body : w.added) out.push_back({kPicture, std::nullopt, std::move(body)});
  }
  return out;
}

}  // namespace

Planned Write(WriteJob& job) {
  std::optional<Metadata> m = Read(job.file, job.span.start, job.span.end, vorbis::Keep::kShown);
  if (!m) return Refused(ReadError(job.file.error()));
  if (m->no_stream_info) m->damage = "its first block is no STREAMINFO";
  if (!m->damage.empty())
    return Refused(Fail(11, "the FLAC metadata cannot be read to its end (" + m->damage + "); the file is left as it is"));
  if (m->comment_block && !m->comment.complete)
    return Refused(Fail(11, "the FLAC file's Vorbis comment cannot be read to its end; the file is left as it is"));
  const Listing shown = Show(*m, job.span.end, false);
  const Changes changes = DecideChanges(shown.fields, job.request, job.options);
  Planned planned;
  planned.after = FieldsAfter(shown.fields, changes);
  PictureWork pictures;
  if (std::optional<WriteResult> failed = DecidePictures(job, *m, shown.pictures, pictures)) return Refused(*failed);
  std::string comment;
  bool comment_changed = false;
  if (std::optional<WriteResult> failed = NewComment(job, *m, shown, changes, pictures, comment, comment_changed))
    return Refused(*failed);
  Plan& plan = planned.plan;
  const bool pictures_changed = !pictures.added.empty() ||
                                std::any_of(pictures.block_bodies.begin(), pictures.block_bodies.end(), [](const auto& b) { return b.has_value(); }) ||
                                std::find(pictures.block_dropped.begin(), pictures.block_dropped.end(), true) != pictures.block_dropped.end();
  if (!comment_changed && !pictures_changed) {
    plan.Old(job.span.start, m->audio_at);
    plan.Old(m->audio_at, job.span.end, true);
    return planned;
  }
  std::vector<OutBlock> out = Arrange(*m, comment, comment_changed, pictures);
  // The room the old blocks took: kept when the new ones fill it exactly
  // or with a padding block after them, else the new blocks get padding
  // for later edits.
  std::int64_t needed = 0;
  for (const OutBlock& b : out) needed += 4 + b.size(*m);
  const std::int64_t room = m->audio_at - (m->mark + 4);
  const std::int64_t left = room - needed - 4;
  if (needed != room) {
    std::int64_t padding = left;
    if (left < 0 || left > kMaxBlockSize) {
      // New padding; before frames of some size, as much more as moves
      // them by whole blocks, which file systems that share blocks then
      // share instead of copying.
      padding = static_cast<std::int64_t>(kPaddingAdded);
      if (job.span.end - m->audio_at >= kShareFrom)
        padding = SharingPadding(m->audio_at, m->mark + 4 + needed + 4, padding);
    }
    out.push_back({kPadding, std::nullopt, std::string(static_cast<std::size_t>(padding), '\0')});
  }

  plan.Old(m->mark, m->mark + 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const OutBlock& b = out[i];
    const bool last = i + 1 == out.size();
    if (b.from) {
      const Block& o = m->blocks[*b.from];
      // The header as it was where nothing in it changes.
      if (o.last == last) plan.Old(o.at, o.end);
      else {
        plan.New(Header(b.type, last, o.size()));
        plan.Old(o.body, o.end);
      }
      continue;
    }
    plan.New(Header(b.type, last, b.size(*m)));
    plan.New(b.body);
  }
  plan.Old(m->audio_at, job.span.end, true);
  return planned;
}

}  // namespace audio::flac
