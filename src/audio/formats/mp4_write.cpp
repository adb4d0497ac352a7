// MP4 tags written: the items of moov/udta/meta/ilst edited, each item not
// asked about kept byte for byte. The new moov goes over the old one when
// a free atom beside it (after ilst in meta, or after moov) takes up the
// difference; otherwise a new file gets it with room for later edits, and
// when that moves the media data, every chunk offset (stco, co64) moves
// with it.
#include <algorithm>
#include <cstring>

#include "audio/formats/edit.h"
#include "audio/id3v2/fields.h"

namespace audio::formats {

namespace {

struct Box {
  std::size_t at = 0, body = 0, end = 0;  // offsets in the buffer read
  std::string type;
};

// The atom at `at` in `b`, up to `limit`: 32-bit sizes and 64-bit ones.
// Inside moov a size of 0 ("to the end of the file") is no size: an atom
// added after it would be taken as part of it.
std::optional<Box> BoxAt(std::string_view b, std::size_t at, std::size_t limit) {
  if (limit < at + 8 || limit > b.size()) return std::nullopt;
  Box x;
  x.at = at;
  x.type.assign(b.substr(at + 4, 4));
  std::uint64_t size = Be(b, at, 4);
  x.body = at + 8;
  if (size == 1) {
    if (limit < at + 16) return std::nullopt;
    size = Be(b, at + 8, 8);
    x.body = at + 16;
  }
  if (size < x.body - at || size > limit - at) return std::nullopt;
  x.end = at + static_cast<std::size_t>(size);
  return x;
}

std::vector<Box> Boxes(std::string_view b, std::size_t from, std::size_t end, bool* whole = nullptr) {
  std::vector<Box> out;
  while (from < end && out.size() < 65536) {
    std::optional<Box> x = BoxAt(b, from, end);
    if (!x) break;
    out.push_back(*x);
    from = x->end;
  }
  if (whole != nullptr) *whole = from == end;
  return out;
}

std::string Be32Bytes(std::uint64_t v) {
  return {static_cast<char>(v >> 24 & 0xFF), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string MakeBox(std::string_view type, std::string_view body) {
  return Be32Bytes(8 + body.size()) + std::string(type) + std::string(body);
}

// A data atom: its kind (1 UTF-8 text, 0 binary, 21 an integer), a zero
// locale, the payload.
std::string DataBox(int kind, std::string_view payload) { return MakeBox("data", Be32Bytes(static_cast<std::uint32_t>(kind)) + Be32Bytes(0) + std::string(payload)); }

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

// One item of ilst, kept as its bytes until it is changed.
struct IlstItem {
  std::string type;
  std::string head;                // mean and name atoms of a "----" item
  std::vector<std::string> datas;  // each data atom, whole
  bool changed = false;
  std::string original;
  std::string Bytes() const {
    if (!changed) return original;
    std::string body = head;
    for (const std::string& d : datas) body += d;
    return MakeBox(type, body);
  }
};

constexpr std::string_view kText[] = {"\xA9nam", "\xA9" "ART", "\xA9" "alb", "", "", "", "\xA9gen", "\xA9" "cmt",
                                      "aART", "", "", "\xA9wrt", "\xA9" "day", "", "\xA9lyr", ""};

std::optional<std::uint32_t> Number(const std::string& v, std::uint32_t max) {
  if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const auto n = static_cast<std::uint32_t>(std::stoul(v));
  if (n > max) return std::nullopt;
  return n;
}

}  // namespace

WriteResult WriteMp4(const std::string& path, const OpenedFile& opened, RandomAccessFile& file, std::int64_t at,
                     const WriteRequest& request, const WriteOptions& options) {
  auto damaged = [](const std::string& why) { return Fail(11, "the MP4 file " + why + "; it is left as it is"); };
  // The top-level atoms, read by their headers.
  struct Top {
    std::int64_t at, end;
    std::string type;
  };
  std::vector<Top> top;
  for (std::int64_t pos = at; pos < file.size();) {
    std::optional<Atom> a = AtomAt(file, pos, file.size());
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (!a) return damaged(file.size() - pos < 8 ? "ends inside an atom's header" : "has an atom that runs past its end");
    top.push_back({a->at, a->end, std::move(a->type)});
    pos = a->end;
    if (top.size() > 4096) return damaged("has more atoms than any real file");
  }
  const auto moov_at = std::find_if(top.begin(), top.end(), [](const Top& t) { return t.type == "moov"; });
  if (moov_at == top.end()) return damaged("has no moov atom");
  // A second moov's chunk offsets would point wrong after a rewrite.
  if (std::count_if(top.begin(), top.end(), [](const Top& t) { return t.type == "moov"; }) > 1)
    return damaged("has two moov atoms");
  if (std::any_of(top.begin(), top.end(), [](const Top& t) { return t.type == "moof"; }))
    return Fail(10, "a fragmented MP4 file: its tags are not written");
  const Top moov_top = *moov_at;
  if (moov_top.end - moov_top.at > (256 << 20)) return Fail(13, "the MP4 file's moov atom is larger than 256 MB");
  std::string moov(file.Read(moov_top.at, static_cast<std::size_t>(moov_top.end - moov_top.at)));
  if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
  if (static_cast<std::int64_t>(moov.size()) < moov_top.end - moov_top.at) return Fail(8, kChanged);
  if (Be(moov, 0, 4) == 1) return damaged("has a moov atom with a 64-bit size");

  // The path to ilst: moov/udta/meta/ilst, or moov/meta/ilst as some
  // QuickTime files have it; each atom on it with a 32-bit size.
  std::optional<Box> udta, meta, ilst;
  std::size_t meta_children = 0;
  bool whole = false;
  std::vector<Box> in_moov = Boxes(moov, 8, moov.size(), &whole);
  if (!whole) return damaged("has a moov atom whose atoms do not fill it");
  auto find = [](const std::vector<Box>& v, std::string_view type) -> std::optional<Box> {
    for (const Box& b : v)
      if (b.type == type) return b;
    return std::nullopt;
  };
  // meta is a full atom in MP4 (version and flags first), a plain one in
  // some QuickTime files: where its atoms start.
  auto children_of = [&](const Box& m) {
    return m.end - m.body >= 8 && moov.compare(m.body + 4, 4, "hdlr") == 0 ? m.body : std::min(m.body + 4, m.end);
  };
  // The ilst the reader reads: the first found among moov's udta/meta and
  // meta atoms; else where a new one goes (udta/meta, or udta).
  for (const Box& b : in_moov) {
    if (b.type != "udta" && b.type != "meta") continue;
    std::optional<Box> m = b.type == "meta" ? std::optional<Box>(b) : find(Boxes(moov, b.body, b.end), "meta");
    if (m && find(Boxes(moov, children_of(*m), m->end), "ilst")) {
      udta = b.type == "udta" ? std::optional<Box>(b) : std::nullopt;
      meta = m;
      break;
    }
    if (b.type == "udta" && !udta) {
      udta = b;
      meta = m;
    }
  }
  if (meta) meta_children = children_of(*meta);
  // A new meta goes after udta's atoms: they must be followed to its end.
  if (udta && !meta) {
    Boxes(moov, udta->body, udta->end, &whole);
    if (!whole) return damaged("has a udta atom whose atoms do not fill it");
  }
  std::vector<Box> in_meta;
  if (meta) {
    in_meta = Boxes(moov, meta_children, meta->end, &whole);
    if (!whole) return damaged("has a meta atom whose atoms do not fill it");
    ilst = find(in_meta, "ilst");
  }
  for (const std::optional<Box>* b : {&udta, &meta, &ilst})
    if (*b && (*b)->body - (*b)->at != 8) return damaged("has a tag atom with a 64-bit size");

  // The items.
  std::vector<IlstItem> items;
  if (ilst) {
    std::vector<Box> boxes = Boxes(moov, ilst->body, ilst->end, &whole);
    if (!whole) return damaged("has an ilst atom whose items do not fill it");
    for (const Box& b : boxes) {
      IlstItem item;
      item.type = b.type;
      item.original = moov.substr(b.at, b.end - b.at);
      std::vector<Box> parts = Boxes(moov, b.body, b.end, &whole);
      if (!whole) return damaged("has an item whose atoms do not fill it");
      for (const Box& p : parts) {
        if (p.type == "data") item.datas.push_back(moov.substr(p.at, p.end - p.at));
        else item.head += moov.substr(p.at, p.end - p.at);
      }
      items.push_back(std::move(item));
    }
  }

  std::optional<OtherInfo> info = ReadMp4(file, at, true);
  if (!info) return ReadError(file.error());
  const Changes changes = DecideChanges(info->fields, request, options);

  // FRAME.i: the data atoms of the items, in order, as the reader lists
  // them: a text changed, an entry removed, new text items added.
  std::vector<std::pair<std::size_t, std::size_t>> listed;  // item, data
  for (std::size_t i = 0; i < items.size(); ++i)
    for (std::size_t d = 0; d < items[i].datas.size(); ++d) listed.emplace_back(i, d);
  std::vector<std::vector<bool>> dropped(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) dropped[i].assign(items[i].datas.size(), false);
  std::vector<IlstItem> added;
  if (request.frames) {
    if (listed.size() != info->items.size()) return damaged("has items that cannot be listed one by one");
    for (std::size_t k = 0; k < request.frames->size(); ++k) {
      const FrameChange& c = (*request.frames)[k];
      const std::string which = "FRAME." + std::to_string(k + 1);
      const IlstItem* was = k < listed.size() ? &items[listed[k].first] : nullptr;
      const std::string id = c.id.value_or(was ? info->items[k].key : std::string());
      const std::string text = c.text.value_or(was ? info->items[k].text : std::string());
      if (was && id == info->items[k].key && text == info->items[k].text) continue;
      if (was) {
        const std::string& data = was->datas[listed[k].second];
        const bool is_text = data.size() >= 16 && (Be(data, 8, 4) & 0xFFFFFF) == 1;
        if (!id.empty() && id == info->items[k].key) {
          if (!is_text) return Fail(14, which + ": a " + id + " item holds no text; the named fields change it");
          // A new text in its place.
          IlstItem& item = items[listed[k].first];
          item.datas[listed[k].second] = DataBox(1, text);
          item.changed = true;
          continue;
        }
        dropped[listed[k].first][listed[k].second] = true;
      }
      if (id.empty()) continue;
      IlstItem item;
      item.changed = true;
      if (id.rfind("----:", 0) == 0) {
        const std::size_t colon = id.find(':', 5);
        if (colon == std::string::npos) return Fail(14, which + ".ID " + id + " is not an MP4 item (----:MEAN:NAME)");
        item.type = "----";
        item.head = MakeBox("mean", std::string(4, '\0') + id.substr(5, colon - 5)) + MakeBox("name", std::string(4, '\0') + id.substr(colon + 1));
      } else if (std::optional<std::string> type = AtomType(id)) {
        item.type = *type;
      } else {
        return Fail(14, which + ".ID " + id + " is not an MP4 item (four characters, or ----:MEAN:NAME)");
      }
      item.datas.push_back(DataBox(1, text));
      added.push_back(std::move(item));
    }
  }
  // Items of the same key as one added: its data joins theirs at their
  // place (an item holds several values), else it comes last.
  auto drop_type = [&](std::string_view type) {
    std::size_t first = items.size();
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i].type != type) continue;
      dropped[i].assign(items[i].datas.size(), true);
      first = std::min(first, i);
    }
    return first;
  };
  std::vector<std::pair<std::size_t, IlstItem>> placed;  // before item index
  if (std::find(changes.others.begin(), changes.others.end(), "PICTURES") != changes.others.end()) drop_type("covr");
  auto after = [&](Named n) -> std::vector<std::string> {
    const std::size_t i = static_cast<std::size_t>(n);
    if (changes.set[i]) return *changes.set[i];
    if (changes.removed[i]) return {};
    return info->fields.ListOf(n);
  };
  auto put = [&](std::string_view type, std::size_t where, std::vector<std::string> datas) {
    if (datas.empty()) return;
    IlstItem item;
    item.type = std::string(type);
    item.changed = true;
    item.datas = std::move(datas);
    placed.emplace_back(where, std::move(item));
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    if (kText[i].empty() || n == Named::kDate || !changes.Touches(n)) continue;
    std::size_t where = drop_type(kText[i]);
    if (n == Named::kGenre) where = std::min(where, drop_type("gnre"));
    std::vector<std::string> datas;
    for (const std::string& v : after(n)) datas.push_back(DataBox(1, v));
    put(kText[i], where, std::move(datas));
  }
  if (changes.Touches(Named::kDate) || changes.Touches(Named::kYear)) {
    const std::vector<std::string> date = after(changes.Touches(Named::kDate) ? Named::kDate : Named::kYear);
    const std::size_t where = drop_type("\xA9" "day");
    if (!date.empty()) put("\xA9" "day", where, {DataBox(1, date.front())});
  }
  for (auto [one, of, type] : {std::tuple{Named::kTrack, Named::kTracks, "trkn"}, std::tuple{Named::kDisc, Named::kDiscs, "disk"}}) {
    if (!changes.Touches(one) && !changes.Touches(of)) continue;
    const std::vector<std::string> number = after(one), total = after(of);
    const std::optional<std::uint32_t> a = number.empty() ? 0 : Number(number.front(), 65535);
    const std::optional<std::uint32_t> b = total.empty() ? 0 : Number(total.front(), 65535);
    if (!a || !b)
      return Fail(14, std::string(kNamedNames[static_cast<std::size_t>(a ? of : one)]) + " must be a number from 0 to 65535 in an MP4 file");
    const std::size_t where = drop_type(type);
    std::string payload = std::string(2, '\0') + Be32Bytes(*a).substr(2) + Be32Bytes(*b).substr(2);
    if (std::string_view(type) == "trkn") payload += std::string(2, '\0');
    if (*a > 0 || *b > 0) put(type, where, {DataBox(0, payload)});
  }
  if (changes.Touches(Named::kBpm)) {
    const std::vector<std::string> v = after(Named::kBpm);
    const std::optional<std::uint32_t> bpm = v.empty() ? 0 : Number(v.front(), 65535);
    if (!bpm) return Fail(14, "BPM must be a number from 0 to 65535 in an MP4 file");
    const std::size_t where = drop_type("tmpo");
    if (!v.empty()) put("tmpo", where, {DataBox(21, Be32Bytes(*bpm).substr(2))});
  }
  if (changes.Touches(Named::kCompilation)) {
    const std::vector<std::string> v = after(Named::kCompilation);
    if (!v.empty() && v.front() != "0" && v.front() != "1") return Fail(14, "COMPILATION must be 0 or 1 in an MP4 file");
    const std::size_t where = drop_type("cpil");
    if (!v.empty()) put("cpil", where, {DataBox(21, v.front() == "1" ? "\x01" : std::string(1, '\0'))});
  }

  // PICTURE.i: covr's data atoms, in order. MP4 keeps no picture type or
  // description, so only a new image changes one; new ones join the first
  // covr item (or a new one).
  // With every picture removed, PICTURE.i entries only add pictures.
  const bool drop_pictures = RemovesPictures(options);
  const std::vector<Picture>& kept_pictures = PicturesKept(options, info->pictures);
  if (PicturesAsked(request, kept_pictures)) {
    std::vector<std::pair<std::size_t, std::size_t>> covers;  // item, data
    for (std::size_t i = 0; i < items.size() && !drop_pictures; ++i)
      for (std::size_t d = 0; items[i].type == "covr" && d < items[i].datas.size(); ++d)
        if (items[i].datas[d].size() >= 16) covers.emplace_back(i, d);
    if (covers.size() != kept_pictures.size()) return damaged("has cover items that cannot be listed one by one");
    std::vector<PictureOut> pictures;
    if (std::optional<WriteResult> failed = ResolvePictures(request, kept_pictures, 64 << 20, pictures)) return *failed;
    auto cover = [](const PictureOut& p) {
      const int kind = p.mime == "image/png" ? 14 : p.mime == "image/jpeg" ? 13 : p.mime == "image/gif" ? 12 : 0;
      return DataBox(kind, *p.data);
    };
    for (std::size_t k = 0; k < pictures.size(); ++k) {
      if (!pictures[k].data) continue;
      if (k < covers.size()) {
        items[covers[k].first].datas[covers[k].second] = cover(pictures[k]);
        items[covers[k].first].changed = true;
        continue;
      }
      auto first = std::find_if(items.begin(), items.end(), [](const IlstItem& i) { return i.type == "covr"; });
      if (first == items.end()) {
        IlstItem item;
        item.type = "covr";
        item.original = MakeBox("covr", "");
        items.push_back(std::move(item));
        dropped.emplace_back();
        first = items.end() - 1;
      }
      first->datas.push_back(cover(pictures[k]));
      dropped[static_cast<std::size_t>(first - items.begin())].push_back(false);
      first->changed = true;
    }
  }

  // The new ilst.
  std::string new_ilst;
  for (std::size_t i = 0; i <= items.size(); ++i) {
    for (const auto& [where, item] : placed)
      if (where == i) new_ilst += item.Bytes();
    if (i == items.size()) break;
    IlstItem& item = items[i];
    if (std::find(dropped[i].begin(), dropped[i].end(), true) != dropped[i].end()) {
      std::vector<std::string> kept;
      for (std::size_t d = 0; d < item.datas.size(); ++d)
        if (!dropped[i][d]) kept.push_back(item.datas[d]);
      if (kept.empty()) continue;
      item.datas = std::move(kept);
      item.changed = true;
    }
    new_ilst += item.Bytes();
  }
  for (const IlstItem& item : added) new_ilst += item.Bytes();
  const std::string old_ilst = ilst ? moov.substr(ilst->body, ilst->end - ilst->body) : std::string();
  if (new_ilst == old_ilst) {
    WriteResult r;
    r.unchanged = true;
    r.reason = "unchanged";
    return r;
  }

  // The new moov: ilst replaced (or meta, or udta and meta, made), the
  // sizes of the atoms around it grown with it. A free atom right after
  // ilst in meta takes up the difference when it can.
  std::string new_moov;
  std::int64_t free_inside = -1;  // the free atom after ilst: its new size, or -1 for none
  if (ilst) {
    std::int64_t delta = static_cast<std::int64_t>(new_ilst.size()) - static_cast<std::int64_t>(old_ilst.size());
    std::size_t replace_end = ilst->end;
    std::optional<Box> next;
    for (std::size_t k = 0; k + 1 < in_meta.size(); ++k)
      if (in_meta[k].at == ilst->at) next = in_meta[k + 1];
    if (next && (next->type == "free" || next->type == "skip") && next->body - next->at == 8) {
      const std::int64_t room = static_cast<std::int64_t>(next->end - next->at) - delta;
      if (room == 0 || room >= 8) {
        free_inside = room;
        replace_end = next->end;
        delta = 0;
      }
    }
    std::string middle = MakeBox("ilst", new_ilst);
    if (free_inside > 0) middle += Be32Bytes(static_cast<std::uint64_t>(free_inside)) + "free" + std::string(static_cast<std::size_t>(free_inside - 8), '\0');
    new_moov = moov.substr(0, ilst->at) + middle + moov.substr(replace_end);
    for (const std::optional<Box>* b : {&udta, &meta}) {
      if (!*b) continue;
      const std::uint64_t size = Be(moov, (*b)->at, 4) + static_cast<std::uint64_t>(delta);
      new_moov.replace((*b)->at, 4, Be32Bytes(size));
    }
    new_moov.replace(0, 4, Be32Bytes(Be(moov, 0, 4) + static_cast<std::uint64_t>(delta)));
  } else {
    static const std::string kHandler = MakeBox("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
    std::string made = MakeBox("ilst", new_ilst);
    std::size_t insert_at = moov.size();
    std::vector<const Box*> grown;
    if (meta) {
      insert_at = meta->end;
      grown = {&*meta};
      if (udta) grown.push_back(&*udta);
    } else {
      made = MakeBox("meta", std::string(4, '\0') + kHandler + made);
      if (udta) {
        insert_at = udta->end;
        grown = {&*udta};
      } else {
        made = MakeBox("udta", made);
      }
    }
    new_moov = moov.substr(0, insert_at) + made + moov.substr(insert_at);
    for (const Box* b : grown) new_moov.replace(b->at, 4, Be32Bytes(Be(moov, b->at, 4) + made.size()));
    new_moov.replace(0, 4, Be32Bytes(Be(moov, 0, 4) + made.size()));
  }
  if (new_moov.size() > 0xFFFFFFFFu) return Fail(13, "the MP4 file's moov atom would be larger than 4 GB");

  // In place: the new moov over the old one, a free atom after it (its own
  // or one it shrinks or makes) filling what is left.
  const std::int64_t old_size = moov_top.end - moov_top.at;
  const std::int64_t grow = static_cast<std::int64_t>(new_moov.size()) - old_size;
  std::int64_t span_end = moov_top.end;
  std::int64_t room = -grow;  // what a free atom after moov must fill
  const auto after_moov = moov_at + 1;
  if (after_moov != top.end() && (after_moov->type == "free" || after_moov->type == "skip")) {
    span_end = after_moov->end;
    room += after_moov->end - after_moov->at;
  }
  if ((room == 0 || room >= 8) && room <= 0xFFFFFFFF && span_end - moov_top.at <= static_cast<std::int64_t>(kMaxInPlace)) {
    std::string bytes = new_moov;
    if (room > 0) bytes += Be32Bytes(static_cast<std::uint64_t>(room)) + "free" + std::string(static_cast<std::size_t>(room - 8), '\0');
    // Only the stretch from the first byte that changes is written.
    std::string was(file.Read(moov_top.at, static_cast<std::size_t>(span_end - moov_top.at)));
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (static_cast<std::int64_t>(was.size()) < span_end - moov_top.at) return Fail(8, kChanged);
    std::size_t first = 0;
    while (first < bytes.size() && bytes[first] == was[first]) ++first;
    std::size_t last = bytes.size();
    while (last > first && bytes[last - 1] == was[last - 1]) --last;
    if (std::optional<WriteResult> failed =
            WriteOver(opened, moov_top.at + static_cast<std::int64_t>(first), std::string_view(bytes).substr(first, last - first),
                      std::string_view(was).substr(first, last - first)))
      return *failed;
    WriteResult r;
    r.in_place = true;
    return r;
  }

  // A new file: room for later edits after moov, and the chunk offsets
  // moved by as much as what follows moov moves.
  const std::string padding = Be32Bytes(kNewPadding) + "free" + std::string(kNewPadding - 8, '\0');
  const std::int64_t shift = static_cast<std::int64_t>(new_moov.size() + padding.size()) - (span_end - moov_top.at);
  if (shift != 0) {
    std::vector<std::size_t> tables;
    // Every table on every path trak/mdia/minf/stbl (a track with two of
    // an atom has its offsets moved in both).
    std::vector<Box> level;
    for (const Box& b : Boxes(new_moov, 8, new_moov.size()))
      if (b.type == "trak") level.push_back(b);
    // A track whose atoms cannot be followed may hide a table.
    for (const char* type : {"mdia", "minf", "stbl"}) {
      std::vector<Box> next;
      for (const Box& parent : level) {
        for (const Box& b : Boxes(new_moov, parent.body, parent.end, &whole))
          if (b.type == type) next.push_back(b);
        if (!whole) return damaged("has a track whose atoms cannot be followed");
      }
      level = std::move(next);
    }
    for (const Box& stbl : level) {
      std::vector<Box> tables = Boxes(new_moov, stbl.body, stbl.end, &whole);
      if (!whole) return damaged("has a track whose atoms cannot be followed");
      for (const Box& t : tables) {
        if (t.type != "stco" && t.type != "co64") continue;
        const std::size_t width = t.type == "stco" ? 4 : 8;
        if (t.end - t.body < 8) return damaged("has a chunk offset table cut short");
        const std::uint64_t count = Be(new_moov, t.body + 4, 4);
        if (count > (t.end - t.body - 8) / width) return damaged("has a chunk offset table cut short");
        for (std::uint64_t k = 0; k < count; ++k) {
          const std::size_t p = t.body + 8 + static_cast<std::size_t>(k) * width;
          const std::uint64_t offset = Be(new_moov, p, static_cast<int>(width));
          // Before moov it stays where it is; past the end of the file it
          // points at nothing.
          if (static_cast<std::int64_t>(offset) < span_end || static_cast<std::int64_t>(offset) >= file.size()) continue;
          const std::uint64_t moved = offset + static_cast<std::uint64_t>(shift);
          if (width == 4 && moved > 0xFFFFFFFFu) return Fail(13, "the MP4 file's chunk offsets would pass 4 GB");
          for (std::size_t byte = 0; byte < width; ++byte)
            new_moov[p + byte] = static_cast<char>(moved >> (8 * (width - 1 - byte)) & 0xFF);
        }
      }
    }
  }
  NewFile f(opened, 1 << 20);
  if (std::optional<WriteResult> failed = f.Begin(path)) return *failed;
  if (!f.Copy(0, moov_top.at) || !f.Put(new_moov) || !f.Put(padding) || !f.Copy(span_end, file.size())) return f.Failure();
  return f.Finish();
}

}  // namespace audio::formats
