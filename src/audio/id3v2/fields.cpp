#include "audio/id3v2/fields.h"

#include <algorithm>

#include "mpeg/genres.h"
#include "audio/id3v2/extended_genres.h"
#include "audio/id3v2/frames.h"

namespace audio::id3v2 {

namespace {

// Which frames hold each field, by version (2.2, 2.3, 2.4), in reading
// order. A 2.3 tag that holds a 2.4 date (TDRC), or a 2.4 tag that holds a
// 2.3 year (TYER), as some taggers write them, is read from that frame when
// the version's own frame is missing, and both are replaced by a new value.
constexpr std::string_view kTable[kFieldCount][3][2] = {
    {{"TT2"}, {"TIT2"}, {"TIT2"}},
    {{"TP1"}, {"TPE1"}, {"TPE1"}},
    {{"TAL"}, {"TALB"}, {"TALB"}},
    {{"TYE"}, {"TYER", "TDRC"}, {"TDRC", "TYER"}},
    {{"TRK"}, {"TRCK"}, {"TRCK"}},
    {{"TCO"}, {"TCON"}, {"TCON"}},
    {{"COM"}, {"COMM"}, {"COMM"}},
    {{"TP2"}, {"TPE2"}, {"TPE2"}},
    {{"TPA"}, {"TPOS"}, {"TPOS"}},
    {{"TCM"}, {"TCOM"}, {"TCOM"}},
    {{"TBP"}, {"TBPM"}, {"TBPM"}},
    {{"TCP"}, {"TCMP"}, {"TCMP"}},
    {{"ULT"}, {"USLT"}, {"USLT"}},
    {{"TYE"}, {"TYER", "TDRC"}, {"TDRC", "TYER"}},
};
// The day and month, and the time, that a 2.2 or 2.3 date keeps apart from
// its year (a 2.4 tag may hold them too, from a tagger that mixed versions).
constexpr std::string_view kDayTime[3][2] = {{"TDA", "TIM"}, {"TDAT", "TIME"}, {"TDAT", "TIME"}};

// Frame data a value can use: UTF-16 takes two bytes for a character that
// UTF-8 writes in one, and a byte-order mark and a terminator a value; a
// comment or lyrics hold a description before their text.
std::size_t DataFor(Field field) {
  const std::size_t text = 2 * MaxValueOf(field) + 8;
  return field == Field::kComment || field == Field::kLyrics ? 2 * text + 4 : text;
}
constexpr std::size_t kMaxLyrics = kMaxLongValue;

bool HasYear(std::string_view v) {
  if (v.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

bool AllDigits(std::string_view v, std::size_t n) {
  return v.size() == n && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t Version(int major) { return static_cast<std::size_t>(std::clamp(major, 2, 4) - 2); }

}  // namespace

std::span<const std::string_view> FieldFrames(Field field, int major) {
  const auto& ids = kTable[static_cast<std::size_t>(field)][Version(major)];
  return {ids, ids[1].empty() ? 1u : 2u};
}

Field FieldOf(Named n) {
  static constexpr Field kFields[kNamedCount] = {
      Field::kTitle,       Field::kArtist, Field::kAlbum, Field::kYear,     Field::kTrack, Field::kTrack,
      Field::kGenre,       Field::kComment, Field::kAlbumArtist, Field::kDisc, Field::kDisc, Field::kComposer,
      Field::kDate,        Field::kBpm,    Field::kLyrics, Field::kCompilation};
  return kFields[static_cast<std::size_t>(n)];
}

bool IsListField(Field field) {
  switch (field) {
    case Field::kTitle: case Field::kArtist: case Field::kAlbum: case Field::kGenre:
    case Field::kAlbumArtist: case Field::kComposer: return true;
    default: return false;
  }
}

std::size_t MaxValueOf(Field field) { return field == Field::kLyrics ? kMaxLyrics : kMaxValue; }

bool IsPlayerData(std::string_view description) { return description.substr(0, 4) == "iTun"; }

namespace {

// A frame id as one number, for comparing many frames with the table.
constexpr std::uint32_t Key(std::string_view id) {
  std::uint32_t k = 0;
  for (std::size_t i = 0; i < 4; ++i) k = (k << 8) | (i < id.size() ? static_cast<unsigned char>(id[i]) : 0u);
  return k;
}

// A place in a field's reading order: 0 and 1 from the table, 2 and 3 the
// date's day and time.
struct KeyRow {
  std::uint32_t key;
  std::uint8_t field, rank;
};
constexpr std::uint8_t kDayRank = 2, kTimeRank = 3;

// The table's frame ids by version as numbers.
const std::vector<KeyRow>& KeysOf(int major) {
  static const std::array<std::vector<KeyRow>, 3> keys = [] {
    std::array<std::vector<KeyRow>, 3> all;
    for (std::size_t v = 0; v < 3; ++v) {
      // The year is the date's first four digits: its frames are read once,
      // as the date's.
      for (std::size_t f = 0; f < kFieldCount; ++f)
        for (std::uint8_t r = 0; r < 2; ++r)
          if (!kTable[f][v][r].empty() && f != static_cast<std::size_t>(Field::kYear))
            all[v].push_back({Key(kTable[f][v][r]), static_cast<std::uint8_t>(f), r});
      const auto date = static_cast<std::uint8_t>(Field::kDate);
      all[v].push_back({Key(kDayTime[v][0]), date, kDayRank});
      all[v].push_back({Key(kDayTime[v][1]), date, kTimeRank});
    }
    return all;
  }();
  return keys[Version(major)];
}

std::string TakeUtf8(TextValue& t, EightBit how) { return t.eight_bit ? EightBitToUtf8(t.bytes, how) : std::move(t.bytes); }

}  // namespace

namespace {

// The frames of a tag that hold fields, found in one pass, and the readings
// of each field from them.
class FieldReader {
 public:
  FieldReader(RandomAccessFile& file, const Tag& tag, EightBit how) : file_(file), tag_(tag), how_(how) {
    matches_.reserve(16);
    std::array<std::size_t, kFieldCount * 4> seen{};
    const std::vector<KeyRow>& keys = KeysOf(tag.header.major);
    for (std::size_t i = 0; i < tag.frames.size(); ++i) {
      std::string_view id = tag.frames[i].Id();
      if (id[0] != 'T' && id[0] != 'C' && id[0] != 'U') continue;  // every field's frame starts so
      const std::uint32_t key = Key(id);
      for (const KeyRow& k : keys)
        if (k.key == key && seen[k.field * 4u + k.rank]++ < kMaxFramesPerField)
          matches_.push_back({k.field, k.rank, static_cast<std::uint32_t>(i)});
    }
  }

  // A user's text (comment, lyrics): the first without a description, else
  // the first that is not a player's data.
  void ReadDescribed(Field field, std::optional<std::string>& value, Described& d) {
    std::optional<Content> chosen;
    for (const Match& m : matches_) {
      if (m.field != static_cast<std::size_t>(field)) continue;
      std::optional<std::string_view> data = DataOf(m.frame, field);
      std::optional<Content> c = data ? Decode(tag_.frames[m.frame].Id(), *data) : std::nullopt;
      if (!c) continue;
      bool plain = c->description.bytes.empty();
      if (!plain && IsPlayerData(c->description.bytes)) continue;
      d.frames.push_back(m.frame);
      if (!chosen || (plain && !chosen->description.bytes.empty())) {
        d.frame = static_cast<int>(m.frame);
        chosen = std::move(c);
      }
    }
    if (!chosen) return;
    value = chosen->texts.empty() ? std::string() : CutUtf8(TakeUtf8(chosen->texts.front(), how_), MaxValueOf(field));
    d.language = std::move(chosen->language);
    d.description = std::move(chosen->description);
  }

  // The whole date as 2.4 writes it: 2.4's TDRC, or a year with its day and
  // month and its time as 2.3 keeps them.
  std::optional<std::string> ReadDate() {
    const std::size_t f = static_cast<std::size_t>(Field::kDate);
    auto has_year = [](std::string_view v) { return HasYear(v); };
    auto combined = [&](std::uint8_t rank) -> std::optional<std::string> {
      std::optional<std::string> y = FirstText(f, rank, has_year);
      if (!y) return std::nullopt;
      std::string date = y->substr(0, 4);
      std::string dm = FirstText(f, kDayRank, nullptr).value_or(""), hm = FirstText(f, kTimeRank, nullptr).value_or("");
      if (AllDigits(dm, 4)) {
        // Appended piece by piece: GCC 12 takes "-" + a substring for an
        // overflowing copy when it inlines the operator.
        date.append("-").append(dm, 2, 2).append("-").append(dm, 0, 2);
        if (AllDigits(hm, 4)) date.append("T").append(hm, 0, 2).append(":").append(hm, 2, 2);
      }
      return date;
    };
    const bool v24 = tag_.header.major == 4;
    std::optional<std::string> value = v24 ? FirstText(f, 0, has_year) : combined(0);
    if (!value) value = v24 ? combined(1) : FirstText(f, 1, has_year);
    if (value) value = CutUtf8(std::move(*value));
    return value;
  }

  // One value: the first of the first frame that has one.
  std::optional<std::string> ReadOne(Field field) {
    std::optional<std::string> v = FirstText(static_cast<std::size_t>(field), 0, nullptr);
    if (v) v = CutUtf8(std::move(*v));
    return v;
  }

  // Every value of every frame of the first kind in reading order that has
  // a readable frame, up to as long as a value can be: joined, and in `list`.
  std::optional<std::string> ReadList(Field field, std::vector<std::string>& list) {
    for (std::uint8_t rank = 0; rank < 2; ++rank) {
      std::string joined;
      bool found = false;
      for (const Match& m : matches_) {
        if (m.field != static_cast<std::size_t>(field) || m.rank != rank) continue;
        if (joined.size() > kMaxValue) break;
        std::optional<std::string_view> data = TextData(m.frame, field);
        if (!data) continue;
        found = true;
        for (TextValue& t : DecodeStrings(static_cast<unsigned char>((*data)[0]), data->substr(1))) {
          std::string v = TakeUtf8(t, how_);
          if (field == Field::kGenre) v = ResolveGenre(v);
          if (!joined.empty()) joined += "; ";
          joined += v;
          list.push_back(CutUtf8(std::move(v)));
          if (joined.size() > kMaxValue) break;
        }
      }
      if (found) return CutUtf8(std::move(joined));
    }
    return std::nullopt;
  }

 private:
  struct Match {
    std::uint8_t field, rank;
    std::uint32_t frame;
  };

  std::optional<std::string_view> DataOf(std::uint32_t frame, Field field) {
    return FrameView(file_, tag_, tag_.frames[frame], DataFor(field), scratch_);
  }

  // A text frame's data: an encoding byte first; nothing for another frame.
  std::optional<std::string_view> TextData(std::uint32_t frame, Field field) {
    std::optional<std::string_view> data = DataOf(frame, field);
    if (!data || data->empty() || static_cast<unsigned char>((*data)[0]) > 3) return std::nullopt;
    return data;
  }

  // The texts of the first frame of `rank` that has any (the first value
  // that passes `want`, when given).
  std::optional<std::string> FirstText(std::size_t f, std::uint8_t rank, bool (*want)(std::string_view)) {
    bool readable = false;
    for (const Match& m : matches_) {
      if (m.field != f || m.rank != rank) continue;
      std::optional<std::string_view> data = TextData(m.frame, static_cast<Field>(f));
      if (!data) continue;
      readable = true;
      for (TextValue& t : DecodeStrings(static_cast<unsigned char>((*data)[0]), data->substr(1))) {
        std::string v = TakeUtf8(t, how_);
        if (want == nullptr || want(v)) return v;
      }
    }
    // A frame with no text: the field is there, empty.
    return readable && want == nullptr ? std::optional<std::string>(std::string()) : std::nullopt;
  }

  RandomAccessFile& file_;
  const Tag& tag_;
  const EightBit how_;
  std::vector<Match> matches_;
  std::string scratch_;
};

}  // namespace

TagFields ReadFields(RandomAccessFile& file, const Tag& tag, EightBit how) {
  TagFields out;
  FieldReader frames(file, tag, how);
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const Field field = static_cast<Field>(f);
    std::optional<std::string>& value = out.value[f];
    if (field == Field::kComment) {
      frames.ReadDescribed(field, value, out.comment);
    } else if (field == Field::kLyrics) {
      frames.ReadDescribed(field, value, out.lyrics);
    } else if (field == Field::kDate) {
      value = frames.ReadDate();
      // The year: the first four digits of the date, so the date's own.
      if (value) out.value[static_cast<std::size_t>(Field::kYear)] = value->substr(0, 4);
    } else if (field == Field::kYear) {
      continue;  // from the date
    } else if (IsListField(field)) {
      value = frames.ReadList(field, out.values[f]);
    } else {
      value = frames.ReadOne(field);
    }
  }
  return out;
}

std::vector<std::string> EightBitTexts(RandomAccessFile& file, const Tag& tag) {
  constexpr std::size_t kEach = 4096;
  std::vector<std::string> out;
  std::string scratch;
  for (const FrameRef& frame : tag.frames) {
    if (out.size() >= kMaxFramesPerField) break;
    const std::string_view id = frame.Id();
    const bool described = id == "COMM" || id == "USLT" || id == "COM" || id == "ULT";
    if (id[0] != 'T' && !described) continue;
    // A compressed frame's encoding first: only ISO-8859-1 is read on.
    if (frame.flags[1] != 0) {
      std::optional<std::string_view> first = FrameView(file, tag, frame, 1, scratch);
      if (!first || first->empty() || (*first)[0] != '\0') continue;
    }
    std::optional<std::string_view> data = FrameView(file, tag, frame, kEach + 4, scratch);
    if (!data || data->size() < 2 || (*data)[0] != '\0') continue;
    std::string_view body = data->substr(described ? std::min<std::size_t>(4, data->size()) : 1, kEach);
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      out.emplace_back(body);
  }
  return out;
}

std::vector<std::size_t> Holders(const Tag& tag, const TagFields& fields, Field field, bool removal) {
  std::vector<std::size_t> out;
  if (field == Field::kComment || field == Field::kLyrics) {
    const Described& d = field == Field::kComment ? fields.comment : fields.lyrics;
    if (removal) return d.frames;
    if (d.frame >= 0) out.push_back(static_cast<std::size_t>(d.frame));
    return out;
  }
  std::vector<std::string_view> ids(FieldFrames(field, tag.header.major).begin(), FieldFrames(field, tag.header.major).end());
  if (field == Field::kYear || field == Field::kDate)
    for (std::string_view id : kDayTime[Version(tag.header.major)]) ids.push_back(id);
  for (std::size_t i = 0; i < tag.frames.size(); ++i)
    for (std::string_view id : ids)
      if (tag.frames[i].Id() == id) out.push_back(i);
  return out;
}

std::string_view GenreName(int number) {
  if (number < 0) return {};
  auto n = static_cast<std::size_t>(number);
  if (n < mpeg::kGenreCount) return mpeg::GenreToString(static_cast<std::uint8_t>(n));
  if (n < mpeg::kGenreCount + kExtendedGenres.size()) return kExtendedGenres[n - mpeg::kGenreCount];
  return {};
}

std::string ResolveGenre(std::string_view value) {
  auto number_name = [](std::string_view digits) -> std::string {
    if (digits.empty() || digits.size() > 3) return {};
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + (c - '0');
    }
    return std::string(GenreName(n));
  };
  if (value == "RX") return "Remix";
  if (value == "CR") return "Cover";
  if (std::string name = number_name(value); !name.empty()) return name;
  // "(17)", "(17)(18)", "(17)Rock": references, and the text after them wins.
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < value.size() && value[at] == '(' && !(at + 1 < value.size() && value[at + 1] == '(')) {
    std::size_t close = value.find(')', at);
    if (close == std::string_view::npos) break;
    std::string_view ref = value.substr(at + 1, close - at - 1);
    std::string name = ref == "RX" ? "Remix" : ref == "CR" ? "Cover" : number_name(ref);
    if (name.empty()) break;
    names.push_back(name);
    at = close + 1;
  }
  std::string_view rest = value.substr(at);
  if (rest.size() >= 2 && rest.substr(0, 2) == "((") rest.remove_prefix(1);  // "((" escapes a text's "("
  if (!rest.empty()) return std::string(rest);
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : "; ") + n;
  return out;
}

}  // namespace audio::id3v2
