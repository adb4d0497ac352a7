/*
 * Gathers the tag values found in a file into one set of named fields, and tells a container by
 * its first bytes. Values go in through Add under their field, in the order found, cleaned and cut
 * to the field's limit. Finish comes after the last Add, since it needs all values together: it
 * joins lists, splits "5/12" into number and total, and takes the year from the date. VorbisKey
 * gives the field that a comment key stands for, whose value can then go to Add.
 */
#include <algorithm>
#include <array>

#include "codepage/exact.h"
#include "audio/formats/other.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::formats {

namespace {

void Trim(std::string& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.erase(0, 1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

// "05" as "5", as the ID3v2 fields show numbers.
void TrimNumber(std::string& s) {
  Trim(s);
  // Text that is not all digits is only trimmed. The size - 1 keeps one digit of a number made of
  // zeros: "000" becomes "0", not an empty value.
  bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  if (digits) s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
}

bool HasYear(std::string_view v) {
  // Only the start counts: "2004-05-01" has a year, "May 2004" has none.
  if (v.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

}  // namespace

std::string ValidUtf8(std::string_view s, std::size_t max) {
  // Plain ASCII can be cut at any byte. Text with other bytes is converted whole first and then
  // cut as UTF-8, because a plain byte cut could split a character.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return id3v2::CutUtf8(codepage::ConvertExact(s, codepage::kEncUtf8, codepage::kEncUtf8), max);
  return std::string(s.substr(0, max));
}

void FieldsBuilder::Add(Named n, std::string_view value) {
  std::vector<std::string>& list = values_[static_cast<std::size_t>(n)];
  // As many values as an ID3v2 field keeps at most; the rest would be cut.
  if (list.size() >= 64) return;
  std::string v = ValidUtf8(value, id3v2::MaxValueOf(FieldOf(n)));
  Trim(v);
  // Empty values are dropped, so an empty list in Finish means that the field is absent.
  if (!v.empty()) list.push_back(std::move(v));
}

NamedFields FieldsBuilder::Finish() {
  NamedFields out;
  auto first = [&](Named n) -> std::string {
    const auto& l = values_[static_cast<std::size_t>(n)];
    return l.empty() ? std::string() : l.front();
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    std::vector<std::string>& list = values_[i];
    if (list.empty()) continue;
    if (IsList(n)) {
      std::string joined;
      for (const std::string& v : list) {
        if (!joined.empty()) joined += "; ";
        joined += v;
        // The text is already past the limit, so the values left would be cut anyway.
        if (joined.size() > id3v2::MaxValueOf(FieldOf(n))) break;
      }
      out.value[i] = id3v2::CutUtf8(std::move(joined), id3v2::MaxValueOf(FieldOf(n)));
      // The separate values are kept only when there are several; a single one is in `value`
      // alone.
      if (list.size() > 1) out.values[i] = list;
    } else {
      out.value[i] = list.front();
    }
  }
  // "5/12": track 5 of 12; a total given apart fills in the missing one.
  for (auto [one, of] : {std::pair{Named::kTrack, Named::kTracks}, std::pair{Named::kDisc, Named::kDiscs}}) {
    std::string number = first(one), total = first(of);
    if (std::size_t slash = number.find('/'); slash != std::string::npos) {
      // The total must be taken before resize drops it. With a separate total of "10", "5/12"
      // gives 5 of 10.
      if (total.empty()) total = number.substr(slash + 1);
      number.resize(slash);
    }
    // Trimmed after the split, as "05/12" is not all digits and would keep its zero.
    TrimNumber(number);
    TrimNumber(total);
    out[one] = number;
    out[of] = total;
    out.values[static_cast<std::size_t>(one)].clear();
    out.values[static_cast<std::size_t>(of)].clear();
  }
  // The year from the date (a year alone is a date too).
  std::string date = first(Named::kDate);
  if (date.empty()) date = first(Named::kYear);
  out[Named::kDate] = date;
  out[Named::kYear] = HasYear(date) ? date.substr(0, 4) : std::string();
  out.values[static_cast<std::size_t>(Named::kYear)].clear();
  out.values[static_cast<std::size_t>(Named::kDate)].clear();
  TrimNumber(out[Named::kBpm]);
  return out;
}

std::optional<Named> VorbisKey(std::string_view key) {
  std::string k(key);
  // Vorbis keys ignore case, so "Title" and "TITLE" are one key; only ASCII letters are folded.
  for (char& c : k) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static constexpr std::pair<std::string_view, Named> kKeys[] = {
      {"TITLE", Named::kTitle},
      {"ARTIST", Named::kArtist},
      {"ALBUM", Named::kAlbum},
      {"DATE", Named::kDate},
      {"YEAR", Named::kYear},
      {"TRACKNUMBER", Named::kTrack},
      {"TRACKTOTAL", Named::kTracks},
      {"TOTALTRACKS", Named::kTracks},
      {"GENRE", Named::kGenre},
      {"COMMENT", Named::kComment},
      {"DESCRIPTION", Named::kComment},
      {"ALBUMARTIST", Named::kAlbumArtist},
      {"ALBUM ARTIST", Named::kAlbumArtist},
      {"DISCNUMBER", Named::kDisc},
      {"DISCTOTAL", Named::kDiscs},
      {"TOTALDISCS", Named::kDiscs},
      {"COMPOSER", Named::kComposer},
      {"BPM", Named::kBpm},
      {"LYRICS", Named::kLyrics},
      {"UNSYNCEDLYRICS", Named::kLyrics},
      {"COMPILATION", Named::kCompilation},
  };
  for (const auto& [name, n] : kKeys)
    if (k == name) return n;
  return std::nullopt;
}

}  // namespace audio::formats

namespace audio::formats {

Container Sniff(RandomAccessFile& file, std::int64_t at) {
  // A short file gives fewer than 12 bytes, so each test checks the length it needs.
  std::string_view h = file.Read(at, 12);
  if (h.size() >= 4 && h.substr(0, 4) == "fLaC") return Container::kFlac;
  if (h.size() >= 5 && h.substr(0, 4) == "OggS" && h[4] == 0) return Container::kOgg;
  if (h.size() >= 8 && h.substr(4, 4) == "ftyp") return Container::kMp4;
  return Container::kNone;
}

}  // namespace audio::formats
