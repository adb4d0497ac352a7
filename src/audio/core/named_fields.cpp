#include "audio/core/named_fields.h"

#include <cstdlib>
#include <type_traits>

#include "codepage/exact.h"

namespace audio {

namespace {

using id3v2::Field;

// An ID3v1 text field: up to its first zero byte, spaces and tabs trimmed.
std::string_view V1Text(std::string_view block, std::size_t at, std::size_t width) {
  std::string_view f = block.substr(at, width);
  f = f.substr(0, f.find('\0'));
  while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
  return f;
}

// "05" is track 5, as players show it.
void TrimNumber(std::string& s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  if (digits) s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
}

}  // namespace

id3v2::Field FieldOf(Named n) {
  static constexpr Field kFields[kNamedCount] = {
      Field::kTitle,       Field::kArtist, Field::kAlbum, Field::kYear,     Field::kTrack, Field::kTrack,
      Field::kGenre,       Field::kComment, Field::kAlbumArtist, Field::kDisc, Field::kDisc, Field::kComposer,
      Field::kDate,        Field::kBpm,    Field::kLyrics, Field::kCompilation};
  return kFields[static_cast<std::size_t>(n)];
}

std::vector<std::string> NamedFields::ListOf(Named n) const {
  const std::vector<std::string>& list = values[static_cast<std::size_t>(n)];
  if (!list.empty()) return list;
  const std::string& one = value[static_cast<std::size_t>(n)];
  return one.empty() ? std::vector<std::string>() : std::vector<std::string>{one};
}

bool IsV11(std::string_view block) { return block[125] == '\0' && block[126] != '\0'; }

id3v2::TagFields ReadV1(std::string_view block, id3v2::EightBit how) {
  id3v2::TagFields v1;
  const bool v11 = IsV11(block);
  auto text = [&](Field f, std::size_t at, std::size_t width) {
    std::string_view t = V1Text(block, at, width);
    if (t.empty()) return;
    std::string v = id3v2::EightBitToUtf8(t, how);
    // UTF-8 cut by the field's width loses its last half letter: a space
    // before it is trimmed as any other.
    while (!v.empty() && v.back() == ' ') v.pop_back();
    v1[f] = std::move(v);
  };
  text(Field::kTitle, 3, 30);
  text(Field::kArtist, 33, 30);
  text(Field::kAlbum, 63, 30);
  text(Field::kYear, 93, 4);
  text(Field::kComment, 97, v11 ? 28 : 30);
  if (v11) v1[Field::kTrack] = std::to_string(static_cast<unsigned char>(block[126]));
  std::string_view genre = id3v2::GenreName(static_cast<unsigned char>(block[127]));
  if (!genre.empty()) v1[Field::kGenre] = std::string(genre);
  return v1;
}

id3v2::EightBit DecideReading(id3v2::EightBit how, const std::vector<std::string>& tag_texts, std::string_view v1_block,
                              int* sure) {
  if (how != id3v2::EightBit::kAuto) return how;
  std::vector<std::string_view> texts(tag_texts.begin(), tag_texts.end());
  if (v1_block.size() == 128) {
    const std::size_t comment = IsV11(v1_block) ? 28 : 30;
    for (auto [at, width] : {std::pair<std::size_t, std::size_t>{3, 30}, {33, 30}, {63, 30}, {97, comment}})
      texts.push_back(V1Text(v1_block, at, width));
  }
  return id3v2::DecideFile(texts, sure);
}

namespace {

// The fields as shown, copied from the tag's fields or, when they are no
// longer needed, moved (each tag field feeds one named field, but TRACK and
// TRACKS, DISC and DISCS share theirs, so those are always copied).
template <typename Fields>
NamedFields ShowFrom(Fields&& v2, Fields&& v1) {
  constexpr bool kMove = !std::is_const_v<std::remove_reference_t<Fields>>;
  NamedFields n;
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named named = static_cast<Named>(i);
    const Field f = FieldOf(named);
    const bool shared = f == Field::kTrack || f == Field::kDisc;
    auto& a = v2.value[static_cast<std::size_t>(f)];
    if (a && !a->empty()) {
      if (kMove && !shared) n.value[i] = std::move(*a);
      else n.value[i] = *a;
      if (IsList(named)) {
        if constexpr (kMove) n.values[i] = std::move(v2.values[static_cast<std::size_t>(f)]);
        else n.values[i] = v2.ValuesOf(f);
      }
    } else {
      // The ID3v1 block has a year for the date too.
      auto& b = v1.value[static_cast<std::size_t>(f == Field::kDate ? Field::kYear : f)];
      if (!b) continue;
      if (kMove && !shared && f != Field::kYear && f != Field::kDate) n.value[i] = std::move(*b);
      else n.value[i] = *b;
    }
  }
  // "05/12" is track 5 of 12, as players show it; the disc likewise.
  for (auto [one, of] : {std::pair{Named::kTrack, Named::kTracks}, std::pair{Named::kDisc, Named::kDiscs}}) {
    std::string& first = n[one];
    std::string& second = n[of];
    if (std::size_t slash = first.find('/'); slash != std::string::npos) {
      second = first.substr(slash + 1);
      first.resize(slash);
    } else {
      second.clear();
    }
    TrimNumber(first);
    TrimNumber(second);
  }
  return n;
}

}  // namespace

NamedFields Show(const id3v2::TagFields& v2, const id3v2::TagFields& v1) { return ShowFrom(v2, v1); }
NamedFields Show(id3v2::TagFields&& v2, id3v2::TagFields&& v1) { return ShowFrom(v2, v1); }

std::string TrackText(std::string_view track, std::string_view tracks) {
  if (tracks.empty()) return std::string(track);
  return std::string(track) + "/" + std::string(tracks);
}

std::string V1Block(const NamedFields& fields, int codepage) {
  auto eight_bit = [&](const std::string& s, std::size_t width) {
    std::string out;
    if (codepage != 0) {
      out = codepage::ConvertExact(s, codepage::kEncUtf8, codepage);
    } else {
      for (std::size_t i = 0; i < s.size();) {
        char32_t c = codepage::DecodeUtf8(s, i);
        out.push_back(c > 0xFF ? '?' : static_cast<char>(c));  // kIllFormed is above 0xFF too
      }
    }
    out.resize(std::min(out.size(), width));
    out.resize(width, '\0');
    return out;
  };
  int number = std::atoi(fields[Named::kTrack].c_str());
  bool v11 = number > 0 && number < 256;
  std::string block = "TAG" + eight_bit(fields[Named::kTitle], 30) + eight_bit(fields[Named::kArtist], 30) +
                      eight_bit(fields[Named::kAlbum], 30) + eight_bit(fields[Named::kYear].substr(0, 4), 4) +
                      eight_bit(fields[Named::kComment], v11 ? 28 : 30);
  if (v11) {
    block.push_back('\0');
    block.push_back(static_cast<char>(number));
  }
  const std::string& genre = fields[Named::kGenre];
  int code = 255;
  for (int g = 0; g < 192 && code == 255; ++g)
    if (!genre.empty() && id3v2::GenreName(g) == genre) code = g;
  block.push_back(static_cast<char>(code));
  return block;
}

}  // namespace audio
