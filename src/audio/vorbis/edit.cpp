#include "audio/vorbis/edit.h"

#include <algorithm>

#include "audio/core/base64.h"
#include "text/case.h"

namespace audio::vorbis {

namespace {

// A key as Vorbis comments allow it (printable ASCII but "="), short
// enough to be read back as one.
bool IsKey(std::string_view key) {
  return !key.empty() && key.size() <= 256 &&
         std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7D && c != '='; });
}

// The entries as the edit goes: each old one kept (its bytes, or bytes
// made anew) or dropped, and new ones placed before an old one's place
// (or at the end).
class Editor {
 public:
  Editor(const Comment& comment, std::string_view bytes) : comment_(comment), bytes_(bytes), slots_(comment.entries.size()) {
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].key = comment.entries[i].keyed ? comment.entries[i].key : "";
    before_.resize(slots_.size() + 1);
  }

  std::size_t count() const { return slots_.size(); }
  bool kept(std::size_t i) const { return slots_[i].kept; }
  // The value's bytes of slot i as it stands.
  std::string Value(std::size_t i) const {
    const Slot& s = slots_[i];
    if (s.made) return s.bytes.substr(std::min(s.bytes.size(), s.key.size() + 1));
    const Entry& e = comment_.entries[i];
    return std::string(Stored(i).substr(e.size - e.value_size()));
  }
  void Replace(std::size_t i, std::string key, std::string_view value) {
    slots_[i] = {key, key + "=" + std::string(value), true, true};
  }
  void Drop(std::size_t i) { slots_[i].kept = false; }
  void Insert(std::size_t at, std::string key, std::string_view value) {
    before_[std::min(at, slots_.size())].push_back({key, key + "=" + std::string(value), true, true});
  }
  // Removes the entries whose key `match` takes (in any case), new ones
  // too; the place of the first.
  template <class Match>
  std::size_t Remove(Match&& match) {
    std::size_t first = slots_.size();
    for (std::size_t i = 0; i <= slots_.size(); ++i) {
      for (Slot& s : before_[i]) {
        if (!s.kept || !match(s.key)) continue;
        s.kept = false;
        first = std::min(first, i);
      }
      if (i == slots_.size() || !slots_[i].kept || comment_.entries[i].keyed == false || !match(slots_[i].key)) continue;
      slots_[i].kept = false;
      first = std::min(first, i);
    }
    return first;
  }
  std::vector<std::string> Finish() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i <= slots_.size(); ++i) {
      for (const Slot& s : before_[i])
        if (s.kept) out.push_back(s.bytes);
      if (i == slots_.size() || !slots_[i].kept) continue;
      out.push_back(slots_[i].made ? slots_[i].bytes : std::string(Stored(i)));
    }
    return out;
  }

 private:
  struct Slot {
    std::string key;    // as stored, or as made
    std::string bytes;  // made anew: the whole entry
    bool kept = true, made = false;
  };
  std::string_view Stored(std::size_t i) const {
    const Entry& e = comment_.entries[i];
    return bytes_.substr(static_cast<std::size_t>(e.at) + 4, e.size);
  }
  const Comment& comment_;
  std::string_view bytes_;
  std::vector<Slot> slots_;
  std::vector<std::vector<Slot>> before_;
};

std::optional<WriteResult> ApplyFrames(const Comment& comment, const WriteRequest& request, Editor& edit) {
  if (!request.frames) return std::nullopt;
  const std::vector<std::size_t> listed = Listed(comment);
  for (std::size_t k = 0; k < request.frames->size(); ++k) {
    const FrameChange& c = (*request.frames)[k];
    const std::string which = "FRAME." + std::to_string(k + 1);
    std::optional<std::size_t> i;
    audio::Entry read;
    if (k < listed.size()) {
      i = listed[k];
      read = Show(comment.entries[*i]);
    }
    const std::string id = Asked(c.id, read.id), text = Asked(c.text, read.text);
    if (i && id == read.id && text == read.text) continue;
    if (id.empty()) {
      if (i) edit.Drop(*i);
      continue;
    }
    if (!IsKey(id)) return Fail(14, which + ".ID " + id + " is not a Vorbis comment key");
    // A picture's entry changes through PICTURE.i: a key that makes a value
    // a picture, or stops it being one, would show other bytes than it kept.
    auto picture = [](std::string_view key) { return text::AsciiUpper(key) == "METADATA_BLOCK_PICTURE"; };
    if (picture(id) != (i && picture(read.id)))
      return Fail(14, which + ".ID " + id + ": pictures are changed through PICTURE.i");
    if (!i) {
      edit.Insert(edit.count(), id, text);
    } else if (text == read.text) {
      // Renamed: the value as stored, every byte of it, whatever is shown.
      if (edit.kept(*i)) edit.Replace(*i, id, edit.Value(*i));
    } else {
      edit.Replace(*i, id, text);
    }
  }
  return std::nullopt;
}

void ApplyFields(const NamedFields& shown, const Changes& changes, Editor& edit) {
  auto is = [](Named n) { return [n](const std::string& k) { return FieldOfKey(k) == n; }; };
  auto put = [&](std::size_t at, Named n, const std::vector<std::string>& values) {
    for (const std::string& v : values) edit.Insert(at, std::string(KeyOfField(n)), v);
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    if (!changes.Touches(n) || n == Named::kYear || n == Named::kDate || n == Named::kTrack || n == Named::kTracks ||
        n == Named::kDisc || n == Named::kDiscs)
      continue;
    put(edit.Remove(is(n)), n, changes.After(n, shown));
  }
  // The date: DATE when asked for, else YEAR; either replaces both keys.
  if (changes.Touches(Named::kDate) || changes.Touches(Named::kYear)) {
    std::vector<std::string> date = changes.After(changes.Touches(Named::kDate) ? Named::kDate : Named::kYear, shown);
    date.resize(std::min<std::size_t>(date.size(), 1));
    put(edit.Remove([&](const std::string& k) { return FieldOfKey(k) == Named::kDate || FieldOfKey(k) == Named::kYear; }),
        Named::kDate, date);
  }
  // A number and its total: each under its own key. A number that held its
  // total ("5/12") keeps the total apart when only the number changes.
  for (auto [one, of] : {std::pair{Named::kTrack, Named::kTracks}, std::pair{Named::kDisc, Named::kDiscs}}) {
    if (!changes.Touches(one) && !changes.Touches(of)) continue;
    std::vector<std::string> number = changes.After(one, shown), total = changes.After(of, shown);
    number.resize(std::min<std::size_t>(number.size(), 1));
    total.resize(std::min<std::size_t>(total.size(), 1));
    const std::size_t first = edit.Remove(is(one));
    const std::size_t second = edit.Remove(is(of));
    put(first, one, number);
    put(second < edit.count() ? second : first, of, total);
  }
}

}  // namespace

std::optional<WriteResult> Edit(const Comment& comment, std::string_view bytes, const NamedFields& shown,
                                const Changes& changes, const WriteRequest& request, const PictureEdits& pictures,
                                std::string& out) {
  Editor edit(comment, bytes);
  auto picture_entry = [&](const PictureOut& p, std::string_view old_body) {
    std::string_view data = p.data ? std::string_view(*p.data) : std::string_view();
    std::string body_data;
    if (!p.data)
      if (std::optional<PictureHead> h = ParsePictureHead(old_body, old_body.size()))
        data = old_body.substr(static_cast<std::size_t>(h->data_at), static_cast<std::size_t>(h->shown.size));
    return Base64(PictureBody(p, old_body, data));
  };
  for (const auto& [i, p] : pictures.changed) {
    const std::string old_body = Base64Prefix(edit.Value(i), std::string::npos);
    edit.Replace(i, comment.entries[i].key, picture_entry(*p, old_body));
  }
  if (std::optional<WriteResult> failed = ApplyFrames(comment, request, edit)) return failed;
  for (const std::string& name : changes.others) {
    const std::string key = name == "PICTURES" ? "METADATA_BLOCK_PICTURE" : name;
    edit.Remove([&](const std::string& k) { return text::EqualsAsciiNoCase(k, key); });
  }
  ApplyFields(shown, changes, edit);
  for (const PictureOut* p : pictures.added) edit.Insert(edit.count(), "METADATA_BLOCK_PICTURE", picture_entry(*p, {}));
  const std::uint32_t vendor_size = comment.vendor_size;
  out = Serialize(bytes.substr(4, vendor_size), edit.Finish());
  return std::nullopt;
}

}  // namespace audio::vorbis
