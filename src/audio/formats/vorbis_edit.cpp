// A Vorbis comment changed as a program asked, entry by entry: entries not
// asked about keep their bytes and their places.
#include <algorithm>

#include "audio/formats/edit.h"

namespace audio::formats {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return out;
}

// An entry without '=' is all key: find gives npos and substr then takes the whole string.
std::string_view KeyOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Writes the low 32 bits of `v`, lowest byte first: 300 becomes 2C 01 00 00.
void PutLe32(std::string& out, std::size_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

// A key as Vorbis comments allow it: printable ASCII but '='.
bool IsKey(std::string_view key) {
  // Bytes from 0x80 up fail whether char is signed or not: they are either negative or above 0x7D.
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7D && c != '='; });
}

// Where each named field is written.
constexpr std::string_view kKeyOf[kNamedCount] = {
    "TITLE", "ARTIST", "ALBUM", "DATE", "TRACKNUMBER", "TRACKTOTAL", "GENRE", "COMMENT",
    "ALBUMARTIST", "DISCNUMBER", "DISCTOTAL", "COMPOSER", "DATE", "BPM", "LYRICS", "COMPILATION"};

// The entries, each kept, replaced or removed; new ones placed before the
// entry at their index (or at the end).
class Edit {
 public:
  // `entries` is held by reference and must outlive the edit. `before_` has one slot more than
  // there are entries, for what goes at the end.
  explicit Edit(std::vector<std::string>& entries) : old_(entries), kept_(entries.size(), true), before_(entries.size() + 1) {}

  // Removes the entries whose key `match` takes; the index of the first.
  template <class Match>
  std::size_t Remove(Match&& match) {
    // When nothing matches, the index stays one past the last entry, which Insert takes as the
    // end.
    std::size_t first = old_.size();
    for (std::size_t i = 0; i < old_.size(); ++i) {
      // An entry removed earlier is not matched again, so a second call for the same key returns
      // the size. Keys reach `match` in upper case. Replaced entries are seen with their new text,
      // inserted ones not at all.
      if (!kept_[i] || !match(Upper(KeyOf(old_[i])))) continue;
      kept_[i] = false;
      first = std::min(first, i);
    }
    return first;
  }
  // Entries inserted at one index keep the order of the calls.
  void Insert(std::size_t at, std::string entry) { before_[std::min(at, old_.size())].push_back(std::move(entry)); }
  void Replace(std::size_t i, std::string entry) { old_[i] = std::move(entry); }
  void Drop(std::size_t i) { kept_[i] = false; }

  // Indices mean the old list until this runs, which is why removals only clear a flag. With A, B,
  // C, removing B gives 1; inserting X at 1 then yields A, X, C. The last round, past the final
  // entry, only places what goes at the end. Run it once: afterwards the flags and slots no longer
  // fit the list.
  void Finish() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i <= old_.size(); ++i) {
      for (std::string& e : before_[i]) out.push_back(std::move(e));
      if (i < old_.size() && kept_[i]) out.push_back(std::move(old_[i]));
    }
    old_ = std::move(out);
  }

 private:
  std::vector<std::string>& old_;
  std::vector<bool> kept_;
  std::vector<std::vector<std::string>> before_;
};

}  // namespace

// Reduces a request to what differs from the fields as shown, so that asking for a value already
// there leaves its entries alone. Removing a field wins over setting it.
Changes DecideChanges(const NamedFields& shown, const WriteRequest& request, const WriteOptions& options) {
  Changes c;
  for (const std::string& name : options.remove) {
    auto named = std::find(kNamedNames.begin(), kNamedNames.end(), name);
    if (named != kNamedNames.end()) c.removed[static_cast<std::size_t>(named - kNamedNames.begin())] = true;
    else c.others.push_back(name);
  }
  auto without_empty = [](std::vector<std::string> l) {
    std::erase_if(l, [](const std::string& v) { return v.empty(); });
    return l;
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    if (c.removed[i]) {
      // Removing a field that shows nothing is no change.
      c.removed[i] = !shown.value[i].empty();
      continue;
    }
    const std::optional<std::string>& v = request.values[i];
    // An empty value asks for nothing, and neither it nor an equal one blocks the list below: with
    // "A" shown, value "A" and list A, B, the list is set.
    if (v && !v->empty() && *v != shown.value[i]) {
      c.set[i] = std::vector<std::string>{*v};
    } else if (IsList(n) && request.lists[i]) {
      // A list read and written back is no change, empty values or not.
      std::vector<std::string> list = without_empty(*request.lists[i]);
      if (!list.empty() && list != without_empty(shown.ListOf(n))) c.set[i] = std::move(list);
    }
  }
  return c;
}

// True when the request would change a picture. A new file is enough; a description or type counts
// only against a picture that was read, so past the end of `read` only a file matters. Types
// compare as decimal text.
bool PicturesAsked(const WriteRequest& request, const std::vector<Picture>& read) {
  if (!request.pictures) return false;
  for (std::size_t i = 0; i < request.pictures->size(); ++i) {
    const PictureChange& p = (*request.pictures)[i];
    if (p.file && !p.file->empty()) return true;
    if (i >= read.size()) continue;
    if (p.desc && *p.desc != read[i].desc) return true;
    if (p.type && !p.type->empty() && *p.type != std::to_string(read[i].type)) return true;
  }
  return false;
}

std::string VorbisComment::Bytes() const {
  std::string out;
  // The 8 is the vendor's length and the entry count, four bytes each. Vendor "abc" and the entry
  // "A=1" take 8 + 3 + 4 + 3 = 18 bytes.
  std::size_t size = 8 + vendor.size();
  for (const std::string& e : entries) size += 4 + e.size();
  out.reserve(size);
  PutLe32(out, vendor.size());
  out += vendor;
  PutLe32(out, entries.size());
  for (const std::string& e : entries) {
    PutLe32(out, e.size());
    out += e;
  }
  return out;
}

// Bytes after the last entry are allowed; `used` tells where they begin and is set only on
// success.
std::optional<VorbisComment> ParseVorbisComment(std::string_view b, std::size_t* used) {
  VorbisComment c;
  std::size_t at = 0;
  auto take = [&](std::string* out) {
    // `at` advances only after a check against what is left, so these subtractions cannot wrap
    // below zero.
    if (b.size() - at < 4) return false;
    const std::uint32_t n = Le32(b, at);
    at += 4;
    if (b.size() - at < n) return false;
    if (out != nullptr) out->assign(b.substr(at, n));
    at += n;
    return true;
  };
  if (!take(&c.vendor) || b.size() - at < 4) return std::nullopt;
  const std::uint32_t count = Le32(b, at);
  at += 4;
  // Each entry takes at least its four bytes of length.
  if (count > (b.size() - at) / 4) return std::nullopt;
  // The check above bounds this allocation by the input: with 40 bytes left, a count over 10 has
  // already failed.
  c.entries.resize(count);
  for (std::string& e : c.entries)
    if (!take(&e)) return std::nullopt;
  if (used != nullptr) *used = at;
  return c;
}

// Returns nothing on success. FRAME changes go first, so an entry they replace can still be
// removed by a named field's change. Replacements are written to the comment at once, so after a
// failure it may be partly changed.
std::optional<WriteResult> EditVorbisComment(VorbisComment& comment, const NamedFields& shown, const Changes& changes,
                                             const WriteRequest& request) {
  Edit edit(comment.entries);
  // FRAME.i: the entries with a key, in order, as the reader lists them.
  if (request.frames) {
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < comment.entries.size(); ++i)
      if (comment.entries[i].find('=') != std::string::npos) listed.push_back(i);
    for (std::size_t k = 0; k < request.frames->size(); ++k) {
      const FrameChange& c = (*request.frames)[k];
      const std::string which = "FRAME." + std::to_string(k + 1);
      std::optional<std::size_t> i;
      std::string id, text;
      if (k < listed.size()) {
        i = listed[k];
        const std::string& e = comment.entries[*i];
        const std::size_t eq = e.find('=');
        const std::string upper = Upper(e.substr(0, eq));
        const bool picture = upper == "METADATA_BLOCK_PICTURE";
        // Taken in the form the reader lists, so that the comparison below finds an item written
        // back as read unchanged, and its original bytes stay.
        id = picture ? upper : ValidUtf8(e.substr(0, eq), 256);
        text = picture ? std::string() : ValidUtf8(std::string_view(e).substr(eq + 1));
      }
      const std::string new_id = c.id.value_or(id), new_text = c.text.value_or(text);
      if (i && new_id == id && new_text == text) continue;
      // An empty key removes the entry; for an index past the listed ones it does nothing.
      if (new_id.empty()) {
        if (i) edit.Drop(*i);
        continue;
      }
      if (!IsKey(new_id)) return Fail(14, which + ".ID " + new_id + " is not a Vorbis comment key");
      if (i) edit.Replace(*i, new_id + "=" + new_text);
      else edit.Insert(comment.entries.size(), new_id + "=" + new_text);
    }
  }
  for (const std::string& name : changes.others) {
    const std::string key = name == "PICTURES" ? "METADATA_BLOCK_PICTURE" : name;
    // `k` is in upper case, so only a name given in upper case matches.
    edit.Remove([&](const std::string& k) { return k == key; });
  }
  // The value each named field has after the request.
  auto after = [&](Named n) -> std::vector<std::string> {
    const std::size_t i = static_cast<std::size_t>(n);
    if (changes.set[i]) return *changes.set[i];
    if (changes.removed[i]) return {};
    return shown.ListOf(n);
  };
  // Matching by field rather than by key text takes every key that VorbisKey maps to the field.
  // The inner lambda copies `n` because it outlives this call.
  auto is = [](Named n) { return [n](const std::string& k) { return VorbisKey(k) == n; }; };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    if (!changes.Touches(n) || n == Named::kYear || n == Named::kDate || n == Named::kTrack || n == Named::kTracks ||
        n == Named::kDisc || n == Named::kDiscs)
      continue;
    // The new values gather where the first old one stood: with ARTIST at 2 and 5, both go and the
    // new ones are placed before 2, in order.
    const std::size_t at = edit.Remove(is(n));
    for (std::string& v : after(n)) edit.Insert(at, std::string(kKeyOf[i]) + "=" + v);
  }
  // The date: DATE when asked for, else YEAR; either replaces both keys.
  if (changes.Touches(Named::kDate) || changes.Touches(Named::kYear)) {
    const std::vector<std::string> date = after(changes.Touches(Named::kDate) ? Named::kDate : Named::kYear);
    const std::size_t at = edit.Remove([&](const std::string& k) { return k == "DATE" || k == "YEAR"; });
    if (!date.empty()) edit.Insert(at, "DATE=" + date.front());
  }
  // A number and its total: each under its own key. A number that held its
  // total ("5/12") keeps the total apart when only the number changes.
  for (auto [one, of] : {std::pair{Named::kTrack, Named::kTracks}, std::pair{Named::kDisc, Named::kDiscs}}) {
    if (!changes.Touches(one) && !changes.Touches(of)) continue;
    const std::vector<std::string> number = after(one), total = after(of);
    // Both are removed even if only one changes, since one entry may hold both. With "5/12" shown
    // as 5 and 12 and the track set to 6, TRACKNUMBER=6 takes the old place.
    const std::size_t first = edit.Remove(is(one));
    const std::size_t second = edit.Remove(is(of));
    if (!number.empty()) edit.Insert(first, std::string(kKeyOf[static_cast<std::size_t>(one)]) + "=" + number.front());
    // A total with no entry of its own follows its number, at the same index.
    if (!total.empty())
      edit.Insert(second < comment.entries.size() ? second : first,
                  std::string(kKeyOf[static_cast<std::size_t>(of)]) + "=" + total.front());
  }
  // Until here, insertions and removals are not in the comment.
  edit.Finish();
  return std::nullopt;
}

std::optional<WriteResult> EditVorbisPictures(VorbisComment& comment, const WriteRequest& request,
                                              const std::vector<Picture>& read) {
  // The picture entries the reader lists, in order.
  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < comment.entries.size(); ++i) {
    const std::string& e = comment.entries[i];
    const std::size_t eq = e.find('=');
    if (eq == std::string::npos || Upper(e.substr(0, eq)) != "METADATA_BLOCK_PICTURE") continue;
    if (ParsePictureHeader(Base64Prefix(std::string_view(e).substr(eq + 1), 64 * 1024))) listed.push_back(i);
  }
  // Below, `listed[k]` stands for `read[k]`, which holds only if both lists have the same length.
  if (listed.size() != read.size()) return Fail(14, "the comment's pictures cannot be listed one by one; remove=PICTURES removes them");
  std::vector<PictureOut> pictures;
  if (std::optional<WriteResult> failed = ResolvePictures(request, read, 64 << 20, pictures)) return failed;
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const PictureOut& p = pictures[k];
    if (!p.changed) continue;
    std::string old;
    if (p.from) {
      const std::string& e = comment.entries[listed[*p.from]];
      // Decoded whole, into a string of its own, because `data` may point into it while the new
      // entry is built.
      old = Base64Prefix(std::string_view(e).substr(e.find('=') + 1), std::string::npos);
    }
    std::string_view data;
    if (p.data) {
      data = *p.data;
    } else if (std::optional<std::size_t> at = PictureDataAt(old)) {
      // The four bytes before the image hold its length, cut here to the bytes present.
      data = std::string_view(old).substr(*at, std::min<std::size_t>(Be32(old, *at - 4), old.size() - *at));
    }
    std::string entry = "METADATA_BLOCK_PICTURE=" + Base64(PictureBody(p, old, data));
    // Replacing in place and adding only at the end keeps the indices in `listed` valid.
    if (k < listed.size()) comment.entries[listed[k]] = std::move(entry);
    else comment.entries.push_back(std::move(entry));
  }
  return std::nullopt;
}

}  // namespace audio::formats
