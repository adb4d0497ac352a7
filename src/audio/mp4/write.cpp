// MP4 tags written on the model the reader reads: the items of
// moov/udta/meta/ilst edited, each item and data atom the request does not
// name kept byte for byte; moov made anew around the new ilst (layout.cpp
// decides where it goes).
#include <algorithm>

#include "audio/core/bytes.h"
#include "audio/core/picture_request.h"
#include "audio/mp4/layout.h"
#include "audio/mp4/mp4.h"

namespace audio::mp4 {

namespace {

std::string MakeBox(std::string_view type, std::string_view body) { return Be32Bytes(8 + body.size()) + std::string(type) + std::string(body); }

// A data atom: its kind (1 UTF-8 text, 0 binary, 21 an integer), a zero
// locale, the payload.
std::string DataBox(int kind, std::string_view payload) {
  return MakeBox("data", Be32Bytes(static_cast<std::uint32_t>(kind)) + Be32Bytes(0) + std::string(payload));
}

// "©nam" (UTF-8) as the atom's four bytes; nothing when it is not four.
std::optional<std::string> AtomType(std::string_view key) {
  std::string out;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto c = static_cast<unsigned char>(key[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < key.size()) {
      out.push_back(static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(key[++i]) & 0x3F)));
    } else {
      return std::nullopt;
    }
  }
  if (out.size() != 4) return std::nullopt;
  return out;
}

std::optional<std::uint32_t> Number(const std::string& v, std::uint32_t max) {
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const auto n = static_cast<std::uint32_t>(std::stoul(v));
  if (n > max) return std::nullopt;
  return n;
}

// The items of ilst as the edit goes: each old item kept whole, or made
// anew from its atoms (some of its data atoms replaced or dropped, new ones
// after them); new items before an old one's place or at the end.
class Items {
 public:
  Items(const Movie& m, std::string_view moov, std::int64_t moov_at) : m_(m), moov_(moov), moov_at_(moov_at) {
    for (std::size_t i = 0; i < m.items.size(); ++i) {
      Out o;
      o.from = i;
      o.type = m.items[i].atom.type;
      for (const Atom& p : m.items[i].parts) o.parts.push_back({Bytes(p), false});
      for (std::size_t d : m.items[i].datas) o.parts[d].listed = true;
      for (std::size_t d = 0; d < m.items[i].datas.size(); ++d) listed_.emplace_back(i, m.items[i].datas[d]);
      items_.push_back(std::move(o));
    }
    before_.resize(items_.size() + 1);
  }

  std::size_t listed() const { return listed_.size(); }
  const std::string& DataOf(std::size_t k) const { return items_[listed_[k].first].parts[listed_[k].second].bytes; }
  const std::string& TypeOf(std::size_t k) const { return items_[listed_[k].first].type; }
  void ReplaceData(std::size_t k, std::string atom) { Set(listed_[k], std::move(atom)); }
  void DropData(std::size_t k) { Set(listed_[k], std::string()); }
  // Every data atom of the items of `type` dropped; the place of the first.
  std::size_t DropType(std::string_view type) {
    std::size_t first = items_.size();
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].type != type) continue;
      for (std::size_t p = 0; p < items_[i].parts.size(); ++p)
        if (items_[i].parts[p].listed) Set({i, p}, std::string());
      first = std::min(first, i);
    }
    return first;
  }
  void Place(std::size_t where, std::string item) { before_[std::min(where, items_.size())].push_back(std::move(item)); }
  // A picture's data atom in the first covr item, or a new one.
  void AddCover(std::string atom) {
    for (Out& o : items_) {
      if (o.type != "covr") continue;
      o.parts.push_back({std::move(atom), true});
      o.changed = true;
      return;
    }
    Place(items_.size(), MakeBox("covr", atom));
  }
  // Indexes of the listed data atoms of covr items, in order.
  std::vector<std::size_t> Covers() const {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < listed_.size(); ++k)
      if (items_[listed_[k].first].type == "covr") out.push_back(k);
    return out;
  }
  std::string Ilst() const {
    std::string out;
    for (std::size_t i = 0; i <= items_.size(); ++i) {
      for (const std::string& b : before_[i]) out += b;
      if (i == items_.size()) break;
      const Out& o = items_[i];
      if (!o.changed) {
        out += Bytes(m_.items[*o.from].atom);
        continue;
      }
      std::string body;
      bool data_left = false;
      for (const Part& p : o.parts) {
        body += p.bytes;
        data_left = data_left || (p.listed && !p.bytes.empty());
      }
      if (data_left) out += MakeBox(o.type, body);  // an item whose data all went, goes
    }
    return out;
  }

 private:
  struct Part {
    std::string bytes;  // empty: dropped
    bool listed = false;
  };
  struct Out {
    std::optional<std::size_t> from;
    std::string type;
    std::vector<Part> parts;
    bool changed = false;
  };
  std::string Bytes(const Atom& a) const {
    return std::string(moov_.substr(static_cast<std::size_t>(a.at - moov_at_), static_cast<std::size_t>(a.end - a.at)));
  }
  void Set(std::pair<std::size_t, std::size_t> at, std::string bytes) {
    items_[at.first].parts[at.second].bytes = std::move(bytes);
    items_[at.first].changed = true;
  }
  const Movie& m_;
  std::string_view moov_;
  std::int64_t moov_at_;
  std::vector<Out> items_;
  std::vector<std::pair<std::size_t, std::size_t>> listed_;  // item, part
  std::vector<std::vector<std::string>> before_;
};

// Items whose data the reader takes by their type (a number pair, a genre
// number, a tempo, a flag) rather than by the data atom's kind: made only
// through their fields, and their data read otherwise under another type.
bool ReadByType(std::string_view type) {
  return type == "trkn" || type == "disk" || type == "gnre" || type == "tmpo" || type == "cpil";
}

// FRAME.i against the data atoms as the reader lists them: a new text of a
// text item in its place, an empty ID removes the entry, a new ID makes a
// new item that keeps the data atom's bytes when its text is as read (and
// the new item reads them so: else the text as read, as UTF-8 text).
std::optional<WriteResult> ApplyFrames(const WriteRequest& request, const std::vector<Entry>& shown, Items& items) {
  if (!request.frames) return std::nullopt;
  for (std::size_t k = 0; k < request.frames->size(); ++k) {
    const FrameChange& c = (*request.frames)[k];
    const std::string which = "FRAME." + std::to_string(k + 1);
    const Entry* was = k < shown.size() ? &shown[k] : nullptr;
    const std::string id = Asked(c.id, was ? was->id : std::string());
    const std::string text = Asked(c.text, was ? was->text : std::string());
    if (was && id == was->id && text == was->text) continue;
    std::string data = DataBox(1, text);
    if (was && !id.empty() && id == was->id) {
      if ((Be(items.DataOf(k), 8, 4) & 0xFFFFFF) != 1) return Fail(14, which + ": a " + id + " item holds no text; the named fields change it");
      items.ReplaceData(k, std::move(data));
      continue;
    }
    if (id.empty()) {
      if (was) items.DropData(k);
      continue;
    }
    std::string head, type;
    if (id.rfind("----:", 0) == 0) {
      const std::size_t colon = id.find(':', 5);
      if (colon == std::string::npos) return Fail(14, which + ".ID " + id + " is not an MP4 item (----:MEAN:NAME)");
      type = "----";
      head = MakeBox("mean", std::string(4, '\0') + id.substr(5, colon - 5)) + MakeBox("name", std::string(4, '\0') + id.substr(colon + 1));
    } else if (std::optional<std::string> t = AtomType(id)) {
      type = *t;
    } else {
      return Fail(14, which + ".ID " + id + " is not an MP4 item (four characters, or ----:MEAN:NAME)");
    }
    if (ReadByType(type)) return Fail(14, which + ": a " + id + " item is made through its field, not from text");
    if (was) {
      // Renamed with its text as read: its data atom as stored, every byte.
      if (text == was->text && !ReadByType(items.TypeOf(k))) data = items.DataOf(k);
      items.DropData(k);
    }
    items.Place(SIZE_MAX, MakeBox(type, head + data));
  }
  return std::nullopt;
}

// The named fields that change: their items replaced where the first was.
std::optional<WriteResult> ApplyFields(const NamedFields& shown, const Changes& changes, Items& items) {
  static constexpr std::string_view kText[kNamedCount] = {"\xA9nam", "\xA9" "ART", "\xA9" "alb", "", "", "", "\xA9gen", "\xA9" "cmt",
                                                          "aART", "", "", "\xA9wrt", "\xA9" "day", "", "\xA9lyr", ""};
  auto put = [&](std::string_view type, std::size_t where, const std::vector<std::string>& datas) {
    std::string body;
    for (const std::string& d : datas) body += d;
    if (!body.empty()) items.Place(where, MakeBox(type, body));
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    if (kText[i].empty() || n == Named::kDate || !changes.Touches(n)) continue;
    std::size_t where = items.DropType(kText[i]);
    if (n == Named::kGenre) where = std::min(where, items.DropType("gnre"));
    std::vector<std::string> datas;
    for (const std::string& v : changes.After(n, shown)) datas.push_back(DataBox(1, v));
    put(kText[i], where, datas);
  }
  if (changes.Touches(Named::kDate) || changes.Touches(Named::kYear)) {
    const std::vector<std::string> date = changes.After(changes.Touches(Named::kDate) ? Named::kDate : Named::kYear, shown);
    const std::size_t where = items.DropType("\xA9" "day");
    if (!date.empty()) put("\xA9" "day", where, {DataBox(1, date.front())});
  }
  for (auto [one, of, type] : {std::tuple{Named::kTrack, Named::kTracks, "trkn"}, std::tuple{Named::kDisc, Named::kDiscs, "disk"}}) {
    if (!changes.Touches(one) && !changes.Touches(of)) continue;
    const std::vector<std::string> number = changes.After(one, shown), total = changes.After(of, shown);
    const std::optional<std::uint32_t> a = number.empty() ? 0 : Number(number.front(), 65535);
    const std::optional<std::uint32_t> b = total.empty() ? 0 : Number(total.front(), 65535);
    if (!a || !b)
      return Fail(14, std::string(kNamedNames[static_cast<std::size_t>(a ? of : one)]) + " must be a number from 0 to 65535 in an MP4 file");
    const std::size_t where = items.DropType(type);
    std::string payload = std::string(2, '\0') + Be32Bytes(*a).substr(2) + Be32Bytes(*b).substr(2);
    if (std::string_view(type) == "trkn") payload += std::string(2, '\0');
    if (*a > 0 || *b > 0) put(type, where, {DataBox(0, payload)});
  }
  if (changes.Touches(Named::kBpm)) {
    const std::vector<std::string> v = changes.After(Named::kBpm, shown);
    const std::optional<std::uint32_t> bpm = v.empty() ? 0 : Number(v.front(), 65535);
    if (!bpm) return Fail(14, "BPM must be a number from 0 to 65535 in an MP4 file");
    const std::size_t where = items.DropType("tmpo");
    if (!v.empty()) put("tmpo", where, {DataBox(21, Be32Bytes(*bpm).substr(2))});
  }
  if (changes.Touches(Named::kCompilation)) {
    const std::vector<std::string> v = changes.After(Named::kCompilation, shown);
    if (!v.empty() && v.front() != "0" && v.front() != "1") return Fail(14, "COMPILATION must be 0 or 1 in an MP4 file");
    const std::size_t where = items.DropType("cpil");
    if (!v.empty()) put("cpil", where, {DataBox(21, v.front() == "1" ? "\x01" : std::string(1, '\0'))});
  }
  return std::nullopt;
}

// PICTURE.i: covr's data atoms, in order. MP4 keeps no picture type or
// description, so only a new image changes one; new ones join the first
// covr item (or a new one). With every picture removed first, PICTURE.i
// entries only add pictures.
std::optional<WriteResult> ApplyPictures(const WriteRequest& request, const WriteOptions& options,
                                         const std::vector<PictureInfo>& shown, Items& items) {
  if (RemovesPictures(options)) items.DropType("covr");
  const std::vector<PictureInfo>& kept = PicturesKept(options, shown);
  if (!PicturesAsked(request, kept)) return std::nullopt;
  const std::vector<std::size_t> covers = RemovesPictures(options) ? std::vector<std::size_t>() : items.Covers();
  std::vector<PictureOut> pictures;
  if (std::optional<WriteResult> failed = ResolvePictures(request, kept, 64 << 20, pictures)) return failed;
  for (std::size_t k = 0; k < pictures.size(); ++k) {
    const PictureOut& p = pictures[k];
    if (!p.data) continue;
    const int kind = p.mime == "image/png" ? 14 : p.mime == "image/jpeg" ? 13 : p.mime == "image/gif" ? 12 : 0;
    if (k < covers.size()) items.ReplaceData(covers[k], DataBox(kind, *p.data));
    else items.AddCover(DataBox(kind, *p.data));
  }
  return std::nullopt;
}

std::optional<WriteResult> Check(const Movie& m) {
  auto damaged = [](const std::string& why) { return Fail(11, "the MP4 file " + why + "; it is left as it is"); };
  if (!m.top_damage.empty()) return damaged(m.top_damage);
  if (!m.moov) return damaged("has no moov atom");
  // A second moov's chunk offsets would point wrong after a rewrite.
  if (m.moov_count > (m.leftover_moov ? 2 : 1)) return damaged("has two moov atoms");
  if (m.fragmented) return Fail(10, "a fragmented MP4 file: its tags are not written");
  const Atom& moov = m.top[*m.moov];
  if (moov.end - moov.at > (256 << 20)) return Fail(13, "the MP4 file's moov atom is larger than 256 MB");
  if (moov.body - moov.at != 8) return damaged("has a moov atom with a 64-bit size");
  if (!m.moov_whole) return damaged("has a moov atom whose atoms do not fill it");
  if (!m.tags_whole) return damaged("has a tag atom whose atoms do not fill it");
  for (const std::optional<Atom>* b : {&m.udta, &m.meta, &m.ilst})
    if (*b && (*b)->body - (*b)->at != 8) return damaged("has a tag atom with a 64-bit size");
  for (const Item& item : m.items)
    if (!item.whole) return damaged("has an item whose atoms do not fill it");
  return std::nullopt;
}

}  // namespace

Planned Write(WriteJob& job) {
  std::optional<Movie> m = Read(job.file, job.span.start, job.span.end);
  if (!m) return Refused(ReadError(job.file.error()));
  if (std::optional<WriteResult> refused = Check(*m)) return Refused(*refused);
  const Atom& moov_atom = m->top[*m->moov];
  std::string moov(job.file.Read(moov_atom.at, static_cast<std::size_t>(moov_atom.end - moov_atom.at)));
  if (job.file.status() != RandomAccessFile::Status::kOk) return Refused(ReadError(job.file.error()));
  if (static_cast<std::int64_t>(moov.size()) < moov_atom.end - moov_atom.at) return Refused(Fail(8, kChanged));
  const Listing shown = Show(job.file, *m, true);
  const Changes changes = DecideChanges(shown.fields, job.request, job.options);
  Planned planned;
  planned.after = FieldsAfter(shown.fields, changes);
  Items items(*m, moov, moov_atom.at);
  if (std::optional<WriteResult> failed = ApplyFrames(job.request, shown.entries, items)) return Refused(*failed);
  if (std::optional<WriteResult> failed = ApplyFields(shown.fields, changes, items)) return Refused(*failed);
  if (std::optional<WriteResult> failed = ApplyPictures(job.request, job.options, shown.pictures, items)) return Refused(*failed);
  const std::string ilst = items.Ilst();
  const std::string old_ilst = m->ilst ? moov.substr(static_cast<std::size_t>(m->ilst->body - moov_atom.at),
                                                     static_cast<std::size_t>(m->ilst->size()))
                                       : std::string();
  if (ilst == old_ilst) {
    planned.plan.Old(job.span.start, job.span.end);
    return planned;
  }
  if (std::optional<WriteResult> failed = Lay(job, *m, moov, ilst, planned)) return Refused(*failed);
  return planned;
}

}  // namespace audio::mp4
