#include "audio/write_info.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "codepage/exact.h"
#include "audio/formats/ape.h"
#include "audio/formats/edit.h"
#include "audio/mpeg_audio/frames.h"
#include "audio/core/random_access.h"
#include "audio/id3v2/edit.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/tag.h"
#include "audio/core/replace.h"
#include "os/file_calls.h"

namespace audio {

namespace {

using id3v2::Field;

std::string ErrnoText(int e) { return std::strerror(e); }

// ---- the old file ---------------------------------------------------------

struct Old : OpenedFile {
  std::int64_t size = 0;
  std::unique_ptr<RandomAccessFile> file;
  std::optional<id3v2::Tag> tag;
  bool v1_read = false;  // the end of the file looked at for an ID3v1 block (only when it matters)
  std::string v1;        // the ID3v1 block ending the file, or empty
  // Further ID3v1 blocks right before it (a tagger that appended its block
  // again): bytes of them, which a file asked to have no block loses too.
  std::int64_t v1_stacked = 0;
  // The fields an APEv2 tag gives (in v1_fields, over the block's), and
  // the tag.
  std::array<bool, id3v2::kFieldCount> ape{};
  std::optional<formats::ApeTag> ape_tag;
  // Another container after the ID3v2 tag, written by its own writer.
  formats::Container other = formats::Container::kNone;
  std::int64_t audio_from = 0, audio_end = 0;
  id3v2::TagFields v2_fields, v1_fields;
  NamedFields shown;  // what mpgReadInfo shows now
  // How the file's 8-bit text is read, decided for the file as mpgReadInfo
  // decides it, once the ID3v1 block is read.
  id3v2::EightBit how = id3v2::EightBit::kAuto;
  std::vector<std::string> eight_bit;  // the tag's 8-bit texts, under kAuto
  ~Old() {
    if (fd >= 0) os::Close(fd);
  }
};

// The ID3v1 block that ends the file, if any, and the fields as mpgReadInfo
// shows them with it. Read only when it matters: a field the ID3v2 tag does
// not hold, an option about the block, a rewrite that copies the audio.
std::optional<WriteResult> ReadV1Block(Old& old) {
  if (old.v1_read) return std::nullopt;
  old.v1_read = true;
  if (old.size - old.audio_from >= 128) {
    std::string_view block = old.file->Read(old.size - 128, 128);
    if (old.file->status() != RandomAccessFile::Status::kOk) return ReadError(old.file->error());
    if (block.size() == 128 && block.substr(0, 3) == "TAG") old.v1 = std::string(block);
  }
  for (int n = 0; !old.v1.empty() && n < 8 && old.size - 128 - old.v1_stacked - 128 >= old.audio_from; ++n) {
    std::string_view before = old.file->Read(old.size - 128 - old.v1_stacked - 128, 3);
    if (old.file->status() != RandomAccessFile::Status::kOk) return ReadError(old.file->error());
    if (before != "TAG") break;
    old.v1_stacked += 128;
  }
  old.audio_end = old.v1.empty() ? old.size : old.size - 128;
  old.how = DecideReading(old.how, old.eight_bit, old.v1);
  if (!old.v1.empty()) old.v1_fields = ReadV1(old.v1, old.how);
  // An APEv2 tag before the block (kept with the audio, byte for byte) is
  // read as mpgReadInfo reads it: its fields before the block's.
  if (std::optional<formats::ApeTag> ape = formats::ReadApe(*old.file, old.audio_end, old.audio_from)) {
    for (std::size_t f = 0; f < id3v2::kFieldCount; ++f) {
      if (!ape->fields.value[f]) continue;
      old.v1_fields.value[f] = ape->fields.value[f];
      old.ape[f] = true;
    }
    old.ape_tag = std::move(ape);
  }
  if (old.file->status() != RandomAccessFile::Status::kOk) return ReadError(old.file->error());
  old.shown = Show(old.v2_fields, old.v1_fields);
  return std::nullopt;
}

// Opens the file and reads what the write rests on: the ID3v2 tag, walked
// to its end, and the fields as mpgReadInfo shows them.
std::optional<WriteResult> Probe(const std::string& path, const WriteOptions& options, Old& old) {
  if (path.empty() || path.find('\0') != std::string::npos) return Fail(2, "not found");
  old.fd = os::Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (old.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(2, "not found");
    if (errno == EISDIR) return Fail(3, "not a regular file");
    return Fail(4, "cannot open: " + ErrnoText(errno));
  }
  if (os::Fstat(old.fd, old.before) != 0) return ReadError(errno);
  if (!S_ISREG(old.before.st_mode)) return Fail(3, "not a regular file");
  old.size = old.before.st_size;
  // A typical tag is a few KiB: the writer's first read takes 8 KiB, and
  // reads on only for a larger one.
  old.file = std::make_unique<RandomAccessFile>(old.fd, old.size, 8 * 1024);
  RandomAccessFile& file = *old.file;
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
  // Another container (after the tag: a FLAC file with an ID3v2 tag put in
  // front, say) is read by its own tags: a value written into an ID3v2 tag
  // would not read back, and an ID3v2 tag is no part of such a file.
  {
    const formats::Container other = formats::Sniff(file, old.audio_from);
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (other != formats::Container::kNone) {
      old.other = other;
      return std::nullopt;
    }
  }
  // Under kAuto the tag's 8-bit text is decided with the block's, as the
  // reader decides it, so that what is read and written back compares equal.
  if (old.tag && old.how == id3v2::EightBit::kAuto) {
    old.eight_bit = id3v2::EightBitTexts(file, *old.tag);
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
  }
  if (!old.tag) {
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
    // Nothing to carry: only an MPEG audio file gets a tag put in front.
    std::optional<std::int64_t> riff = mpeg_audio::RiffDataStart(file);
    // Frames only inside ID3v1 blocks stacked at the end are no audio.
    bool found = !riff && mpeg_audio::FindStream(file, 0, 64 * 1024, old.audio_end - old.v1_stacked).has_value();
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (!found) return Fail(10, riff ? "a RIFF/WAVE file: its tags are not ID3v2 at the start" : "not an MPEG audio file");
  }
  if (old.tag) old.v2_fields = id3v2::ReadFields(file, *old.tag, old.how);
  if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
  old.shown = Show(old.v2_fields, old.v1_fields);
  return std::nullopt;
}

// ---- what to write ----------------------------------------------------------

struct Plan {
  id3v2::OutTag out;
  bool tag_changed = false;
  bool keep_v1 = true;  // the ID3v1 block stays whatever it is; else:
  std::string v1;       // the block to end the file with, or empty for none
  std::int64_t cut = 0;  // bytes of stacked ID3v1 blocks cut with the last one
  std::optional<std::string> ape;  // the APEv2 tag anew, when its fields change
};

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
  const std::string which = "PICTURE." + std::to_string(n) + ".FILE " + file + ": ";
  if (file.find('\0') != std::string::npos) return Fail(15, which + "not found");
  int fd = os::Open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(15, which + "not found");
    return Fail(15, which + "cannot open: " + ErrnoText(errno));
  }
  auto data = std::make_shared<id3v2::ExternalData>(fd, 0);
  struct stat st;
  if (os::Fstat(fd, st) != 0) return Fail(15, which + "read error: " + ErrnoText(errno));
  if (!S_ISREG(st.st_mode)) return Fail(15, which + "not a regular file");
  char head[16] = {};
  std::int64_t got = os::ReadAt(fd, head, sizeof head, 0);
  if (got < 0) return Fail(15, which + "read error: " + ErrnoText(errno));
  std::optional<std::string> type = id3v2::ImageMime(std::string_view(head, static_cast<std::size_t>(got)));
  if (!type) return Fail(16, which + "not a JPEG, PNG, GIF or WebP image");
  mime = *type;
  data->size = static_cast<std::uint64_t>(st.st_size);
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

std::optional<WriteResult> ApplyFrames(Old& old, const WriteRequest& req, const WriteOptions& options, Plan& plan) {
  if (!req.frames) return std::nullopt;
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  std::vector<id3v2::FrameEntry> read = tag ? id3v2::ListFrames(*old.file, *tag, old.how) : std::vector<id3v2::FrameEntry>();
  const int major = plan.out.major;
  for (std::size_t i = 0; i < req.frames->size(); ++i) {
    const FrameChange& c = (*req.frames)[i];
    const std::string which = "FRAME." + std::to_string(i + 1);
    const id3v2::FrameEntry* r = i < read.size() ? &read[i] : nullptr;
    std::string id = c.id.value_or(r ? r->id : std::string());
    for (char& ch : id) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    const std::string desc = c.desc.value_or(r ? r->desc : std::string());
    const std::string lang = c.lang.value_or(r ? r->lang : std::string());
    const std::string text = c.text.value_or(r ? r->text : std::string());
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
    std::optional<id3v2::OutFrame> frame = FrameFromText(id, desc, lang, text, major);
    if (!frame) return Fail(14, which + ": a " + id + " frame is not made from text");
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
std::optional<WriteResult> ApplyPictures(Old& old, const WriteRequest& req, const WriteOptions& options, Plan& plan) {
  if (!req.pictures) return std::nullopt;
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  std::vector<id3v2::PictureEntry> read =
      tag ? id3v2::ListPictures(*old.file, *tag, old.how) : std::vector<id3v2::PictureEntry>();
  const int major = plan.out.major;
  for (std::size_t i = 0; i < req.pictures->size(); ++i) {
    const PictureChange& p = (*req.pictures)[i];
    const std::string which = "PICTURE." + std::to_string(i + 1);
    const id3v2::PictureEntry* r = i < read.size() ? &read[i] : nullptr;
    std::optional<int> type = formats::PictureType(p.type, r ? r->type : 3);
    if (!type) return Fail(14, which + ".TYPE must be a number from 0 to 20");
    const std::string desc = p.desc.value_or(r ? r->desc : std::string());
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

std::optional<WriteResult> MakePlan(Old& old, const WriteRequest& req, const WriteOptions& options, Plan& plan) {
  if (Id3v1Matters(old, req, options))
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
  // What the program changes: a value that is set, not empty, and not what
  // is read now, or a list of values that is not the list read now; and
  // what it removes.
  formats::Changes decided = formats::DecideChanges(old.shown, req, options);
  std::array<std::optional<std::vector<std::string>>, kNamedCount>& change = decided.set;
  std::array<bool, kNamedCount>& removed = decided.removed;
  std::vector<std::string> frame_ids;
  for (const std::string& name : decided.others) {
    if (name == "PICTURES") frame_ids.insert(frame_ids.end(), {"APIC", "PIC"});
    else frame_ids.push_back(name);
  }
  const bool field_work = std::any_of(change.begin(), change.end(), [](const auto& c) { return c.has_value(); }) ||
                          std::any_of(removed.begin(), removed.end(), [](bool r) { return r; });
  // An APEv2 tag before the ID3v1 block may hold the fields that change:
  // it is looked for whenever one does, so that it is never left behind.
  if (field_work)
    if (std::optional<WriteResult> failed = ReadV1Block(old)) return failed;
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
    Plan trial = plan;
    trial.tag_changed = false;
    if (std::optional<WriteResult> failed = ApplyFrames(old, req, options, trial)) return failed;
    if (std::optional<WriteResult> failed = ApplyPictures(old, req, options, trial)) return failed;
    lists_change = trial.tag_changed;
  }
  const int major = tag ? tag->header.major : 4;
  const bool upgrade = tag && (major == 2 || (major == 3 && options.force_v24));
  if (tag && upgrade && (field_work || lists_change || plan.tag_changed || options.force_v24)) {
    std::vector<std::string> lost = id3v2::Upgrade(*old.file, *tag, plan.out, 4);
    // A 2.2 tag becomes 2.3 when some of its frames exist only up to 2.3.
    if (major == 2 && !options.force_v24 && plan.out.major == 3) lost.clear();
    if (old.file->status() != RandomAccessFile::Status::kOk) return ReadError(old.file->error());
    if (!lost.empty()) {
      std::string names;
      for (const std::string& id : lost) names += (names.empty() ? "" : ",") + id;
      return Fail(12, "frames with no ID3v2." + std::to_string(major == 2 && !options.force_v24 ? 3 : 4) +
                          " equivalent: " + names + " (the option remove=" + names + " removes them)");
    }
    plan.tag_changed = true;
  }
  const int out_major = plan.out.major;
  if (std::optional<WriteResult> failed = ApplyFrames(old, req, options, plan)) return failed;
  if (std::optional<WriteResult> failed = ApplyPictures(old, req, options, plan)) return failed;

  // The named fields: new values replace the frames that hold the field
  // now. A file without an ID3v2 tag gets one that starts from its ID3v1
  // fields.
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
  if (field_work || (!tag && !old.v1.empty() && plan.tag_changed)) {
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
  // Plain frame sizes kept only where they read back as plain sizes.
  if (tag && !id3v2::PlainSizesReadBack(tag, plan.out)) plan.out.plain_sizes = false;
  if (id3v2::FramesSize(tag, plan.out) + 10 + kNewPadding > id3v2::kMaxTagSize)
    return Fail(13, "the tag would be larger than ID3v2 allows (256 MB)");

  // The ID3v1 block: as it is, written anew, or removed. A field removed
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
      plan.ape = formats::RebuildApe(*old.file, *old.ape_tag, ape);
      if (!plan.ape) return ReadError(old.file->error());
    }
  }
  plan.keep_v1 = options.v1 == WriteOptions::V1::kKeep && std::none_of(removed.begin(), removed.end(), [](bool r) { return r; });
  plan.v1 = old.v1;
  if (options.v1 == WriteOptions::V1::kWrite) {
    plan.v1 = V1Block(after, options.v1_codepage);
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
      if (static_cast<Named>(i) == Named::kComment && IsV11(old.v1)) plan.v1[126] = old.v1[126];
    }
  }
  return std::nullopt;
}

// ---- writing in place -------------------------------------------------------

// Only the ID3v1 block changes: it is written over the old one, added at
// the end, or cut off, in one call each; the ID3v2 tag keeps every byte.
std::optional<WriteResult> WriteV1Only(Old& old, const Plan& plan) {
  if (plan.tag_changed || plan.keep_v1 || plan.ape) return std::nullopt;
  if (std::optional<WriteResult> changed = Unchanged(old)) return changed;
  WriteResult done;
  done.in_place = true;
  if (plan.v1.empty()) {
    if (os::Ftruncate(old.fd, old.size - 128 - plan.cut) != 0) return Fail(7, "cannot write: " + ErrnoText(errno));
    return done;
  }
  const std::int64_t at = old.v1.empty() ? old.size : old.size - 128;
  std::size_t written = 0;
  if (!os::WriteAt(old.fd, plan.v1.data(), plan.v1.size(), at, &written)) {
    int e = errno;
    // Broken off part-way: the old bytes back, or the file its old length.
    if (written > 0 && !old.v1.empty()) os::WriteAt(old.fd, old.v1.data(), written, at);
    if (written > 0 && old.v1.empty()) os::Ftruncate(old.fd, old.size);
    return Fail(7, "cannot write: " + ErrnoText(e));
  }
  return done;
}

// The new tag over the old one's bytes when it fits their space: only the
// stretch from the first byte that changes is written, in one write, which
// either happens or gets the old bytes back. Nothing when it does not fit.
std::optional<WriteResult> WriteInPlace(Old& old, const Plan& plan) {
  // A new ID3v1 block or APEv2 tag as well would be a second write: see below.
  if (!old.tag || (!plan.keep_v1 && plan.v1 != old.v1) || plan.ape) return std::nullopt;
  const id3v2::Tag& tag = *old.tag;
  const id3v2::OutTag& out = plan.out;
  if (out.major != tag.header.major || tag.header.footer()) return std::nullopt;
  const std::int64_t total = tag.end - tag.at;
  if (10 + static_cast<std::int64_t>(id3v2::FramesSize(&tag, out)) > total) return std::nullopt;
  // The frames that stay where they are, byte for byte.
  const bool header_same = out.flags == tag.header.flags && tag.frames_at == tag.at + 10 && out.plain_sizes == tag.plain_sizes;
  std::size_t first = 0;
  while (header_same && first < out.frames.size() && first < tag.frames.size() &&
         out.frames[first].kept == static_cast<int>(first))
    ++first;
  const std::int64_t start = !header_same                  ? tag.at
                             : first < tag.frames.size()   ? tag.frames[first].at
                                                           : tag.frames_end;
  const std::int64_t frames_end = (start == tag.at ? start + 10 : start) + static_cast<std::int64_t>(id3v2::FramesSize(&tag, out, first));
  std::int64_t end = std::max(frames_end, tag.frames_end);
  // Padding that some tagger left bytes in (an older tag's frames) is made
  // zero all through: after the new frames, readers must find padding.
  const std::int64_t body_end = tag.at + 10 + static_cast<std::int64_t>(tag.header.size);
  for (std::int64_t at = tag.frames_end; at < body_end && end < body_end;) {
    std::string_view padding = old.file->Read(at, static_cast<std::size_t>(std::min<std::int64_t>(body_end - at, 64 * 1024)));
    if (padding.empty())  // a read error, or the file shrank meanwhile
      return old.file->status() != RandomAccessFile::Status::kOk ? ReadError(old.file->error()) : Fail(8, kChanged);
    if (padding.find_first_not_of('\0') != std::string_view::npos) end = body_end;
    at += static_cast<std::int64_t>(padding.size());
  }
  if (end - start > static_cast<std::int64_t>(kMaxInPlace)) return std::nullopt;

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(end - start));
  if (start == tag.at) bytes = id3v2::HeaderBytes(out, static_cast<std::uint64_t>(total));
  auto put = [&](std::string_view piece) {
    bytes += piece;
    return true;
  };
  if (!id3v2::SerializeFrames(old.file.get(), &tag, out, start == tag.at ? 0 : first, put))
    return ReadError(old.file->error());
  bytes.resize(static_cast<std::size_t>(end - start), '\0');
  // The old bytes, for putting back: most often at hand from the reading.
  std::string before(old.file->Read(start, static_cast<std::size_t>(end - start)));
  if (old.file->status() != RandomAccessFile::Status::kOk) return ReadError(old.file->error());
  if (before.size() < static_cast<std::size_t>(end - start)) return Fail(8, kChanged);
  if (std::optional<WriteResult> failed = WriteOver(old, start, bytes, before)) return failed;
  // No flush here: one write over the tag's own bytes leaves nothing half
  // made for a crash to expose that a flush would prevent, and a flush a
  // file would make tagging a folder many times slower.
  WriteResult r;
  r.in_place = true;
  return r;
}

// ---- writing a new file -------------------------------------------------------

// The new tag, the audio and the ID3v1 block in a new file beside the old
// one, put in its place.
WriteResult WriteByRename(const std::string& path, Old& old, const Plan& plan) {
  // Where the audio ends, and the block kept after it.
  if (std::optional<WriteResult> failed = ReadV1Block(old)) return *failed;
  const std::string& tail = plan.keep_v1 ? old.v1 : plan.v1;
  // One buffer, sized to the file up to 1 MiB and never zero-filled, takes
  // the tag's many small pieces (written in few calls) and then the audio.
  const id3v2::Tag* tag = old.tag ? &*old.tag : nullptr;
  const std::uint64_t total = 10 + id3v2::FramesSize(tag, plan.out) + kNewPadding;
  const std::size_t room = static_cast<std::size_t>(
      std::clamp<std::uint64_t>(total + static_cast<std::uint64_t>(old.audio_end - old.audio_from), 64 << 10, 1 << 20));
  NewFile out(old, room);
  if (std::optional<WriteResult> failed = out.Begin(path)) return *failed;
  auto put = [&](std::string_view piece) { return out.Put(piece); };
  if (!id3v2::Serialize(old.file.get(), tag, plan.out, total, put))
    // A write that failed, else a read (of the old file or a picture's).
    return out.Failure().status != 0 ? out.Failure() : ReadError(old.file->error() != 0 ? old.file->error() : errno);
  // The audio, byte for byte (the APEv2 tag anew), then the block.
  if (plan.ape) {
    if (!out.Copy(old.audio_from, old.ape_tag->at) || !out.Put(*plan.ape) || !out.Copy(old.ape_tag->end, old.audio_end - plan.cut))
      return out.Failure();
  } else if (!out.Copy(old.audio_from, old.audio_end - plan.cut)) {
    return out.Failure();
  }
  if (!out.Put(tail)) return out.Failure();
  return out.Finish();
}

}  // namespace

WriteResult WriteFileInfo(const std::string& path, const WriteRequest& request, const WriteOptions& options) {
  auto valid = [](const std::optional<std::string>& v) { return !v || codepage::IsValidUtf8(*v); };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    if (!valid(request.values[i])) return Fail(6, "not valid UTF-8");
    if (request.lists[i])
      for (const std::string& v : *request.lists[i])
        if (!codepage::IsValidUtf8(v)) return Fail(6, "not valid UTF-8");
  }
  for (std::size_t i = 0; request.frames && i < request.frames->size(); ++i) {
    const FrameChange& c = (*request.frames)[i];
    if (!valid(c.id) || !valid(c.desc) || !valid(c.lang) || !valid(c.text))
      return Fail(6, "not valid UTF-8");
  }
  for (std::size_t i = 0; request.pictures && i < request.pictures->size(); ++i)
    if (!valid((*request.pictures)[i].desc)) return Fail(6, "not valid UTF-8");
  Old old;
  if (std::optional<WriteResult> failed = Probe(path, options, old)) return *failed;
  // FLAC, Ogg and MP4 keep their tags in their own metadata; the options about
  // ID3 tags do not apply to them.
  switch (old.other) {
    case formats::Container::kFlac: return formats::WriteFlac(path, old, *old.file, old.audio_from, request, options);
    case formats::Container::kOgg: return formats::WriteOgg(path, old, *old.file, old.audio_from, request, options);
    case formats::Container::kMp4: return formats::WriteMp4(path, old, *old.file, old.audio_from, request, options);
    default: break;
  }
  Plan plan;
  if (std::optional<WriteResult> failed = MakePlan(old, request, options, plan)) return *failed;
  if (!plan.tag_changed && !plan.ape && (plan.keep_v1 || plan.v1 == old.v1)) {
    WriteResult r;
    r.unchanged = true;
    r.reason = "unchanged";
    return r;
  }
  // In place, when the new tag fits the old one's space and the file keeps
  // its length: one write. A new ID3v1 block as well would be a second
  // write, and a failure between the two would leave neither the old file
  // nor the new one: that case is rewritten.
  if (std::optional<WriteResult> done = WriteV1Only(old, plan)) return *done;
  if (std::optional<WriteResult> done = WriteInPlace(old, plan)) return *done;
  return WriteByRename(path, old, plan);
}

}  // namespace audio
