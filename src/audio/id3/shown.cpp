#include "audio/id3/shown.h"

#include <type_traits>

#include "audio/id3v1/block.h"

namespace audio::id3 {

using id3v2::Field;
using id3v2::FieldOf;

id3v2::EightBit DecideReading(id3v2::EightBit how, const std::vector<std::string>& tag_texts, std::string_view v1_block,
                              int* sure) {
  if (how != id3v2::EightBit::kAuto) return how;
  std::vector<std::string_view> texts(tag_texts.begin(), tag_texts.end());
  if (v1_block.size() == 128) {
    const std::size_t comment = id3v1::IsV11(v1_block) ? 28 : 30;
    for (auto [at, width] : {std::pair<std::size_t, std::size_t>{3, 30}, {33, 30}, {63, 30}, {97, comment}})
      texts.push_back(id3v1::Text(v1_block, at, width));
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

}  // namespace audio::id3
