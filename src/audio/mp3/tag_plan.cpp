#include "audio/mp3/tag_plan.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "audio/core/changes.h"
#include "audio/core/picture_request.h"
#include "audio/id3v1/block.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/rename.h"
#include "audio/id3/shown.h"
#include "os/file_calls.h"
#include "text/case.h"

namespace audio::mp3 {

using id3v2::Field;
using id3v2::FieldOf;

namespace {

// Where each named field lies in an ID3v1 block (width 0: no place there).
struct V1Place {
  std::size_t at, width;
};
constexpr V1Place kV1Places[kNamedCount] = {{3, 30}, {33, 30}, {63, 30}, {93, 4}, {126, 1}, {0, 0}, {127, 1}, {97, 30}};

int EncodingOf(const std::vector<std::string>& texts, int major) {
  int e = 0;
  for (const std::string& t : texts) e = std::max(e, id3v2::EncodingFor(t, major));
  return e;
}

// A text frame holding `values` (several values in one frame, as 2.4 keeps
// them and as readers of 2.3 take them too).
id3v2::OutFrame TextFrame(std::string_view id, const std::vector<std::string>& values, int major) {
  id3v2::Content c;
  c.encoding = EncodingOf(values, major);
  // Several values are 2.4's; a 2.3 tag joins them with "/", as 2.3 names
  // several performers and as 2.3 readers split them.
  if (major < 4 && values.size() > 1) {
    std::string joined;
    for (const std::string& v : values) joined += (joined.empty() ? "" : "/") + v;
    c.texts.push_back({joined, false});
  }
  else for (const std::string& v : values) c.texts.push_back({v, false});
  return id3v2::NewFrame(id, id3v2::Encode(id, c));
}

// A comment or lyrics frame for `value`, keeping the language and
// description of the one it replaces.
id3v2::OutFrame DescribedFrame(std::string_view id, const id3v2::Described* was, const std::string& value, int major,
                               id3v2::EightBit how) {
  id3v2::Content c;
  c.language = "eng";
  c.description = {std::string(), false};
  if (was != nullptr && was->frame >= 0) {
    c.language = was->language;
    c.description = was->description;
  }
  std::string description = c.description.Utf8(how);
  c.encoding = EncodingOf({value, description}, major);
  if (c.encoding != 0) c.description = {description, false};
  c.texts = {{value, false}};
  return id3v2::NewFrame(id, id3v2::Encode(id, c));
}

// The date's frames: 2.4's one TDRC, or 2.3's year, day and month, and
// time apart (a month without its day has no place there).
std::vector<id3v2::OutFrame> DateFrames(const std::string& date, int major) {
  if (major == 4) return {TextFrame("TDRC", {date}, 4)};
  auto digits = [&](std::size_t at, std::size_t n) {
    return date.size() >= at + n &&
           std::all_of(date.begin() + static_cast<std::ptrdiff_t>(at), date.begin() + static_cast<std::ptrdiff_t>(at + n),
                       [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(0, 4)) return {TextFrame("TYER", {date}, major)};
  std::vector<id3v2::OutFrame> frames{TextFrame("TYER", {date.substr(0, 4)}, major)};
  if (digits(5, 2) && digits(8, 2) && date[4] == '-' && date[7] == '-') {
    frames.push_back(TextFrame("TDAT", {date.substr(8, 2) + date.substr(5, 2)}, major));
    if (digits(11, 2) && digits(14, 2) && date[10] == 'T' && date[13] == ':')
      frames.push_back(TextFrame("TIME", {date.substr(11, 2) + date.substr(14, 2)}, major));
  }
  return frames;
}

std::string Joined(const std::vector<std::string>& values) {
  std::string out;
  for (const std::string& v : values) out += (out.empty() ? "" : "; ") + v;
  return out;
}

// A text-like frame made from what a program gave in FRAME.i.
std::optional<id3v2::OutFrame> FrameFromText(const std::string& id, const std::string& desc, const std::string& lang,
                                             const std::string& text, int major) {
  if (!id3v2::IsTextLike(id)) return std::nullopt;
  id3v2::Content c;
  c.encoding = EncodingOf({text, desc}, major);
  c.language = lang.empty() ? "eng" : lang;
  c.description = {desc, false};
  // A URL is ISO-8859-1, as the frame keeps it.
  if (id[0] == 'W') c.texts = {{id3v2::EncodeString(text, 0), true}};
  else c.texts = {{text, false}};
  return id3v2::NewFrame(id, id3v2::Encode(id, c));
}

// The ID3v1 block matters to a field the ID3v2 tag has no value for (it
// shows from there), and to the options about it.
bool Id3v1Matters(const Old& old, const WriteRequest& req, const WriteOptions& options) {
  if (options.v1 != WriteOptions::V1::kKeep || !options.remove.empty()) return true;
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const std::optional<std::string>& v2 = old.v2_fields[FieldOf(static_cast<Named>(i))];
    bool set = (req.values[i] && !req.values[i]->empty()) || req.lists[i];
    if (set && (!v2 || v2->empty())) return true;
  }
  return false;
}

std::optional<WriteResult> PictureFile(const std::string& file, std::size_t n, std::shared_ptr<const id3v2::ExternalData>& out,
                                       std::string& mime) {
  int fd = -1;
  std::uint64_t size = 0;
  std::optional<WriteResult> failed = OpenImage(file, n, fd, size, mime);
  // The frame's bytes are copied from it as the new file is written.
  auto data = std::make_shared<id3v2::ExternalData>(fd, size);
  if (failed) return failed;
  out = std::move(data);
  return std::nullopt;
}

// A picture frame: type, description, MIME type, and its data from another
// file or from an old picture frame (its data kept as stored).
id3v2::OutFrame PictureFrame(int type, const std::string& desc, const std::string& mime, int major) {
  id3v2::Content c;
  c.encoding = id3v2::EncodingFor(desc, major);
  c.mime = mime;
  c.picture_type = type;
  c.description = {desc, false};
  return id3v2::NewFrame("APIC", id3v2::Encode("APIC", c));
}


// FRAME.i: each as the program left it against the frame read at its place;
// a changed text-like frame is made anew, an emptied id removes the frame,
// entries past the frames read add frames. Applied before the named
// fields, which win over a frame of theirs changed both ways.
bool SameSlot(const id3v2::FrameEntry& e, const std::string& id, const std::string& desc, const std::string& lang) {
  if (e.id != id) return false;
  if (id == "TXXX" || id == "WXXX") return e.desc == desc;
  if (id == "COMM" || id == "USLT") return e.desc == desc && e.lang == (lang.empty() ? "eng" : lang);
  // Links to a commercial page or an artist's page may be several.
  if (id == "WCOM" || id == "WOAR") return false;
  return id[0] == 'T' || id[0] == 'W';
}

// A frame read at place `i` (an origin among the tag's frames) renamed or
// re-described with its text as read: its value's bytes kept, the frame's
// status flags too; its data as it reads (compression and
// unsynchronisation undone), with no format flags of its own.
std::optional<WriteResult> Renamed(Old& old, const TagPlan& plan, std::size_t i, const std::string& which, const std::string& id,
                                   const id3v2::FrameEntry& r, const std::string& desc, const std::string& lang,
                                   id3v2::OutFrame& frame) {
  const auto standing = std::find_if(plan.out.frames.begin(), plan.out.frames.end(),
                                     [&](const id3v2::OutFrame& f) { return f.origin == static_cast<int>(i); });
  if (standing == plan.out.frames.end()) return Fail(14, which + ": the frame is removed by this call already");
  std::optional<std::string> data = id3v2::WholeOutFrameData(old.file, *old.tag, *standing);
  if (!data) {
    if (old.file.status() != RandomAccessFile::Status::kOk) return ReadError(old.file.error());
    return Fail(14, which + ": an encrypted frame keeps its id, description and language");
  }
  std::optional<std::string> body = id3v2::Rename(standing->id, *data, id, desc != r.desc ? std::optional<std::string>(desc) : std::nullopt,
                                                  lang != r.lang ? std::optional<std::string>(lang) : std::nullopt, plan.out.major, old.how);
  if (!body) return Fail(14, which + ": a " + std::string(standing->id) + " frame does not become a " + id + " frame");
  frame = id3v2::NewFrame(id, std::move(*body));
  frame.flags[0] = standing->flags[0];
  return std::nullopt;
}

std::optional<WriteResult> ApplyFrames(Old& old, const WriteRequest& req, const WriteOptions& options, TagPlan& plan) {
  if (!req.frames) return std::nullopt;
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  std::vector<id3v2::FrameEntry> read = tag ? id3v2::ListFrames(old.file, *tag, old.how) : std::vector<id3v2::FrameEntry>();
  const int major = plan.out.major;
  for (std::size_t i = 0; i < req.frames->size(); ++i) {
    const FrameChange& c = (*req.frames)[i];
    const std::string which = "FRAME." + std::to_string(i + 1);
    const id3v2::FrameEntry* r = i < read.size() ? &read[i] : nullptr;
    const std::string none;
    std::string id = text::AsciiUpper(Asked(c.id, r ? r->id : none));
    const std::string desc = Asked(c.desc, r ? r->desc : none);
    const std::string lang = Asked(c.lang, r ? r->lang : none);
    const std::string text = Asked(c.text, r ? r->text : none);
    if (r != nullptr && id == r->id && desc == r->desc && lang == r->lang && text == r->text) continue;
    if (r == nullptr && id.empty()) continue;  // an entry with nothing in it
    std::vector<std::size_t> here;
    if (r != nullptr) here.push_back(i);
    // A new entry replaces the frame a tag may hold only once: the text
    // frame of its id, the TXXX of its description, the comment of its
    // description and language.
    for (std::size_t j = 0; r == nullptr && j < read.size(); ++j)
      if (SameSlot(read[j], id, desc, lang)) here.push_back(j);
    if (id.empty()) {
      id3v2::Replace(plan.out, here, std::vector<id3v2::OutFrame>());
      plan.tag_changed = true;
      continue;
    }
    if (id.size() != 4 || !id3v2::IsFrameId(id) || id.back() == ' ') return Fail(14, which + ".ID " + id + " is not a frame id");
    // The two frames 2.4 renamed keep their 2.3 names in a 2.3 tag.
    if (major == 3 && id == "TDOR") id = "TORY";
    if (major == 3 && id == "TIPL") id = "IPLS";
    std::optional<id3v2::OutFrame> frame;
    if (r != nullptr && text == r->text) {
      frame.emplace();
      if (std::optional<WriteResult> failed = Renamed(old, plan, i, which, id, *r, desc, lang, *frame)) return failed;
    } else {
      frame = FrameFromText(id, desc, lang, text, major);
      if (!frame) return Fail(14, which + ": a " + id + " frame is not made from text");
    }
    if (r != nullptr) frame->origin = static_cast<int>(i);
    id3v2::Replace(plan.out, here, std::move(frame));
    plan.tag_changed = true;
  }
  return std::nullopt;
}

// PICTURE.i: a new file's bytes, a new type or description, against the
// picture read at its place; entries past them add pictures (one with the
// description of a picture there replaces it, as a tag holds one picture a
// description).
std::optional<WriteResult> ApplyPictures(Old& old, const WriteRequest& req, const WriteOptions& options, TagPlan& plan) {
  if (!req.pictures) return std::nullopt;
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  std::vector<id3v2::PictureEntry> read =
      tag ? id3v2::ListPictures(old.file, *tag, old.how) : std::vector<id3v2::PictureEntry>();
  const int major = plan.out.major;
  for (std::size_t i = 0; i < req.pictures->size(); ++i) {
    const PictureChange& p = (*req.pictures)[i];
    const std::string which = "PICTURE." + std::to_string(i + 1);
    const id3v2::PictureEntry* r = i < read.size() ? &read[i] : nullptr;
    std::optional<int> type = PictureType(p.type, r ? r->type : 3);
    if (!type) return Fail(14, which + ".TYPE must be a number from 0 to 20");
    const std::string desc = Asked(p.desc, r ? r->desc : std::string());
    const bool new_bytes = p.file && !p.file->empty();
    if (r != nullptr && !new_bytes && *type == r->type && desc == r->desc) continue;
    if (r == nullptr && !new_bytes) continue;  // a new entry without a picture
    std::vector<std::size_t> replaced;
    if (r != nullptr) replaced.push_back(r->frame);
    for (const id3v2::PictureEntry& same : read)
      if (r == nullptr && same.desc == desc) replaced.push_back(same.frame);
    id3v2::OutFrame frame;
    if (new_bytes) {
      std::shared_ptr<const id3v2::ExternalData> data;
      std::string mime;
      if (std::optional<WriteResult> failed = PictureFile(*p.file, i + 1, data, mime)) return failed;
      frame = PictureFrame(*type, desc, mime, major);
      frame.external = std::move(data);
    } else {
      if (!r->plain) return Fail(14, which + ": a compressed or unsynchronised picture keeps its type and description");
      frame = PictureFrame(*type, desc, r->mime, major);
      frame.body_from = static_cast<int>(r->frame);
      frame.body_skip = static_cast<std::uint32_t>(r->data_at);
    }
    if (r != nullptr) frame.origin = static_cast<int>(r->frame);
    id3v2::Replace(plan.out, replaced, std::move(frame));
    plan.tag_changed = true;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WriteResult> ReadV1Block(Old& old) {
  if (old.v1_read) return std::nullopt;
  old.v1_read = true;
  if (old.size - old.audio_from >= 128) {
    std::string_view block = old.file.Read(old.size - 128, 128);
    if (old.file.status() != RandomAccessFile::Status::kOk) return ReadError(old.file.error());
    if (block.size() == 128 && block.substr(0, 3) == "TAG") old.v1 = std::string(block);
  }
  old.audio_end = old.v1.empty() ? old.size : old.size - 128;
  old.how = id3::DecideReading(old.how, old.eight_bit, old.v1);
  if (!old.v1.empty()) old.v1_fields = id3v1::Read(old.v1, old.how);
  // An APEv2 tag before the block (kept with the audio, byte for byte) is
  // read as mpgReadInfo reads it: its fields before the block's.
  if (std::optional<ape::Tag> ape = ape::Read(old.file, old.audio_end, old.audio_from)) {
    for (std::size_t f = 0; f < id3v2::kFieldCount; ++f) {
      if (!ape->fields.value[f]) continue;
      old.v1_fields.value[f] = ape->fields.value[f];
      old.ape[f] = true;
    }
    old.ape_tag = std::move(ape);
  }
  if (old.file.status() != RandomAccessFile::Status::kOk) return ReadError(old.file.error());
  // Blocks stacked before the block, where no APEv2 tag ends there: "TAG"
  // 128 bytes before the block inside such a tag is its bytes, which
  // nov1 must not cut.
  for (int n = 0; !old.v1.empty() && !old.ape_tag && n < 8 && old.size - 128 - old.v1_stacked - 128 >= old.audio_from; ++n) {
    std::string_view before = old.file.Read(old.size - 128 - old.v1_stacked - 128, 3);
    if (old.file.status() != RandomAccessFile::Status::kOk) return ReadError(old.file.error());
    if (before != "TAG") break;
    old.v1_stacked += 128;
  }
  old.shown = id3::Show(old.v2_fields, old.v1_fields);
  return std::nullopt;
}

namespace {

// The frames: those remove= names go, the tag is converted where it must
// be, then FRAME.i and PICTURE.i.
std::optional<WriteResult> PlanFrames(Old& old, const WriteRequest& req, const WriteOptions& options, const Changes& decided,
                                      TagPlan& plan) {
  std::vector<std::string> frame_ids;
  for (const std::string& name : decided.others) {
    if (name == "PICTURES") frame_ids.insert(frame_ids.end(), {"APIC", "PIC"});
    else frame_ids.push_back(name);
  }
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  plan.out = tag ? id3v2::Carry(*tag) : id3v2::Empty(4);
  for (const std::string& id : frame_ids) {
    std::vector<std::size_t> matching;
    for (std::size_t i = 0; tag && i < tag->frames.size(); ++i)
      if (tag->frames[i].Id() == id) matching.push_back(i);
    if (matching.empty()) continue;
    id3v2::Replace(plan.out, matching, std::vector<id3v2::OutFrame>());
    plan.tag_changed = true;
  }
  // Whether the frame and picture lists change anything, tried on a copy:
  // a 2.2 tag is converted only for a change.
  bool lists_change = false;
  if (req.frames || req.pictures) {
    TagPlan trial = plan;
    trial.tag_changed = false;
    if (std::optional<WriteResult> failed = ApplyFrames(old, req, options, trial)) return failed;
    if (std::optional<WriteResult> failed = ApplyPictures(old, req, options, trial)) return failed;
    lists_change = trial.tag_changed;
  }
  const int major = tag ? tag->header.major : 4;
  const bool upgrade = tag && (major == 2 || (major == 3 && options.force_v24));
  if (tag && upgrade && (decided.Any() || lists_change || plan.tag_changed || options.force_v24)) {
    std::vector<std::string> lost = id3v2::Upgrade(old.file, *tag, plan.out, 4);
    // A 2.2 tag becomes 2.3 when some of its frames exist only up to 2.3.
    if (major == 2 && !options.force_v24 && plan.out.major == 3) lost.clear();
    if (old.file.status() != RandomAccessFile::Status::kOk) return ReadError(old.file.error());
    if (!lost.empty()) {
      std::string names;
      for (const std::string& id : lost) names += (names.empty() ? "" : ",") + id;
      return Fail(12, "frames with no ID3v2." + std::to_string(major == 2 && !options.force_v24 ? 3 : 4) +
                          " equivalent: " + names + " (the option remove=" + names + " removes them)");
    }
    plan.tag_changed = true;
  }
  if (std::optional<WriteResult> failed = ApplyFrames(old, req, options, plan)) return failed;
  if (std::optional<WriteResult> failed = ApplyPictures(old, req, options, plan)) return failed;

  return std::nullopt;
}

// The named fields: new values replace the frames that hold the field
// now. A file without an ID3v2 tag gets one that starts from its ID3v1
// fields.
void PlanFields(Old& old, const Changes& decided, TagPlan& plan) {
  const auto& change = decided.set;
  const auto& removed = decided.removed;
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  const int out_major = plan.out.major;
  auto values_of = [&](Named n) -> std::optional<std::vector<std::string>> {
    std::size_t i = static_cast<std::size_t>(n);
    if (change[i]) return change[i];
    if (removed[i]) return std::vector<std::string>();
    if (!tag && !old.v1.empty() && !old.shown.value[i].empty()) return std::vector<std::string>{old.shown.value[i]};
    return std::nullopt;
  };
  auto one_of = [&](Named n) -> std::optional<std::string> {
    std::optional<std::vector<std::string>> v = values_of(n);
    if (!v) return std::nullopt;
    return v->empty() ? std::string() : v->front();
  };
  auto holders = [&](Field f, bool removal = false) {
    return tag ? id3v2::Holders(*tag, old.v2_fields, f, removal) : std::vector<std::size_t>();
  };
  if (decided.Any() || (!tag && !old.v1.empty() && plan.tag_changed)) {
    for (Named n : {Named::kTitle, Named::kArtist, Named::kAlbum, Named::kGenre, Named::kAlbumArtist, Named::kComposer,
                    Named::kBpm, Named::kCompilation}) {
      std::optional<std::vector<std::string>> v = values_of(n);
      if (!v) continue;
      Field f = FieldOf(n);
      std::optional<id3v2::OutFrame> frame;
      if (!v->empty()) frame = TextFrame(id3v2::FieldFrames(f, out_major)[0], *v, out_major);
      id3v2::Replace(plan.out, holders(f), std::move(frame));
    }
    // The date: DATE when given, else YEAR, replaces every frame of the
    // date; a date taken from the ID3v1 block only when neither is asked
    // for (a year removed is not brought back from it).
    auto asked = [&](Named n) -> std::optional<std::string> {
      std::size_t i = static_cast<std::size_t>(n);
      if (change[i]) return change[i]->empty() ? std::string() : change[i]->front();
      if (removed[i]) return std::string();
      return std::nullopt;
    };
    std::optional<std::string> date = asked(Named::kDate);
    if (!date) date = asked(Named::kYear);
    if (!date) date = one_of(Named::kDate);
    if (date) {
      std::vector<id3v2::OutFrame> frames;
      if (!date->empty()) frames = DateFrames(*date, out_major);
      id3v2::Replace(plan.out, holders(Field::kDate), std::move(frames));
    }
    for (auto [one, of] : {std::pair{Named::kTrack, Named::kTracks}, std::pair{Named::kDisc, Named::kDiscs}}) {
      std::optional<std::string> first = one_of(one), second = one_of(of);
      if (!first && !second) continue;
      // The part not changed keeps its text ("05" stays "05").
      const Field f = FieldOf(one);
      std::string was = old.v2_fields[f].value_or(old.shown[one]);
      std::size_t slash = was.find('/');
      std::string text = TrackText(first.value_or(was.substr(0, slash)),
                                   second.value_or(slash == std::string::npos ? std::string() : was.substr(slash + 1)));
      std::optional<id3v2::OutFrame> frame;
      if (!text.empty()) frame = TextFrame(id3v2::FieldFrames(f, out_major)[0], {text}, out_major);
      id3v2::Replace(plan.out, holders(f), std::move(frame));
    }
    for (Named n : {Named::kComment, Named::kLyrics}) {
      std::optional<std::string> v = one_of(n);
      if (!v) continue;
      const Field f = FieldOf(n);
      const id3v2::Described* was = f == Field::kComment ? &old.v2_fields.comment : &old.v2_fields.lyrics;
      std::optional<id3v2::OutFrame> frame;
      if (!v->empty()) frame = DescribedFrame(id3v2::FieldFrames(f, out_major)[0], tag ? was : nullptr, *v, out_major, old.how);
      // Removed, it leaves no other to be read in its place.
      id3v2::Replace(plan.out, holders(f, v->empty()), std::move(frame));
    }
    plan.tag_changed = true;
  }
}

// The ID3v1 block: as it is, written anew, or removed; an APEv2 tag's
// items of the fields that change.
std::optional<WriteResult> PlanAround(Old& old, const WriteOptions& options, Changes decided, TagPlan& plan) {
  const auto& change = decided.set;
  auto& removed = decided.removed;
  // A field removed
  // from the ID3v2 tag is blanked in it too, or it would show again.
  NamedFields after = old.shown;
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    if (change[i]) after.value[i] = Joined(*change[i]);
    if (removed[i]) after.value[i].clear();
  }
  if (change[static_cast<std::size_t>(Named::kDate)]) after[Named::kYear] = after[Named::kDate].substr(0, 4);
  // The year is the date's first four digits, and the block's year is the
  // date of a file without one in its ID3v2 tag: a date removed takes it.
  if (removed[static_cast<std::size_t>(Named::kDate)]) removed[static_cast<std::size_t>(Named::kYear)] = true;
  if (removed[static_cast<std::size_t>(Named::kYear)]) after[Named::kYear].clear();
  // The APEv2 tag's items of the fields that change get the new values
  // (several as APEv2 keeps them), or go with a removed field: a reader
  // that prefers that tag reads what this one does.
  if (old.ape_tag) {
    std::array<std::optional<std::vector<std::string>>, id3v2::kFieldCount> ape;
    bool ape_work = false;
    for (std::size_t i = 0; i < kNamedCount; ++i) {
      if (!change[i] && !removed[i]) continue;
      const Named n = static_cast<Named>(i);
      const id3v2::Field f = n == Named::kDate ? id3v2::Field::kYear : FieldOf(n);
      if (!old.ape[static_cast<std::size_t>(f)]) continue;
      std::vector<std::string> values;
      if (n == Named::kTrack || n == Named::kTracks)
        values = {TrackText(after[Named::kTrack], after[Named::kTracks])};
      else if (n == Named::kDisc || n == Named::kDiscs)
        values = {TrackText(after[Named::kDisc], after[Named::kDiscs])};
      else if (n == Named::kDate || n == Named::kYear)
        values = {change[static_cast<std::size_t>(Named::kDate)] ? after[Named::kDate] : after[Named::kYear]};
      else if (change[i])
        values = *change[i];
      if (values.size() == 1 && values.front().empty()) values.clear();
      ape[static_cast<std::size_t>(f)] = std::move(values);
      ape_work = true;
    }
    if (ape_work) {
      if (!old.ape_tag->whole) return Fail(11, "the APEv2 tag cannot be read to its end; it is left as it is");
      plan.ape = ape::Rebuild(old.file, *old.ape_tag, ape);
      if (!plan.ape) return ReadError(old.file.error());
    }
  }
  plan.keep_v1 = options.v1 == WriteOptions::V1::kKeep && std::none_of(removed.begin(), removed.end(), [](bool r) { return r; });
  plan.v1 = old.v1;
  if (options.v1 == WriteOptions::V1::kWrite) {
    plan.v1 = id3v1::Make(after, options.v1_codepage);
  } else if (options.v1 == WriteOptions::V1::kRemove) {
    // No block means none: one stacked before the last would show instead.
    plan.v1.clear();
    plan.cut = old.v1_stacked;
  } else if (!plan.v1.empty()) {
    for (std::size_t i = 0; i < kNamedCount; ++i) {
      const V1Place place = i < std::size(kV1Places) ? kV1Places[i] : V1Place{0, 0};
      if (!removed[i] || place.width == 0) continue;
      std::fill_n(plan.v1.begin() + static_cast<std::ptrdiff_t>(place.at), place.width,
                  static_cast<Named>(i) == Named::kGenre ? '\xFF' : '\0');
      if (static_cast<Named>(i) == Named::kComment && id3v1::IsV11(old.v1)) plan.v1[126] = old.v1[126];
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<WriteResult> MakePlan(Old& old, const WriteRequest& req, const WriteOptions& options, TagPlan& plan) {
  if (Id3v1Matters(old, req, options))
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
  // What the program changes: a value that is set, not empty, and not what
  // is read now, or a list of values that is not the list read now; and
  // what it removes.
  const Changes decided = DecideChanges(old.shown, req, options);
  // An APEv2 tag before the ID3v1 block may hold the fields that change:
  // it is looked for whenever one does, so that it is never left behind.
  if (decided.Any())
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
  if (std::optional<WriteResult> failed = PlanFrames(old, req, options, decided, plan)) return failed;
  PlanFields(old, decided, plan);
  // Plain frame sizes kept only where they read back as plain sizes.
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  if (tag && !id3v2::PlainSizesReadBack(tag, plan.out)) plan.out.plain_sizes = false;
  if (id3v2::FramesSize(tag, plan.out) + 10 + kNewPadding > id3v2::kMaxTagSize)
    return Fail(13, "the tag would be larger than ID3v2 allows (256 MB)");
  return PlanAround(old, options, decided, plan);
}

}  // namespace audio::mp3
