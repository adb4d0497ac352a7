#include "mpeg/id3v1_tag.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace mpeg {

namespace {

struct FieldPlace {
  text::Text TagFields::*field;
  std::size_t offset;
  std::size_t width;
};

constexpr FieldPlace kPlaces[] = {
    {&TagFields::title, 3, kTextFieldWidth},    {&TagFields::artist, 33, kTextFieldWidth},
    {&TagFields::album, 63, kTextFieldWidth},   {&TagFields::year, 93, kYearWidth},
    {&TagFields::comment, 97, kTextFieldWidth},
};
constexpr std::size_t kGenreOffset = 127;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

TagFields ReadTagBlock(const TagBlock& block) {
  TagFields fields;
  for (const FieldPlace& place : kPlaces) {
    std::string_view raw(reinterpret_cast<const char*>(block.data()) + place.offset, place.width);
    // Cut at the first zero byte: an ID3v1.1 track number behind it is ignored.
    raw = raw.substr(0, raw.find('\0'));
    while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    text::Text& field = fields.*place.field;
    field = text::Text::CutFrom(raw.empty() ? std::string_view("?") : raw);
  }
  fields.genre = block[kGenreOffset];
  return fields;
}

TagBlock WriteTagBlock(const TagFields& fields) {
  TagBlock block{};
  std::memcpy(block.data(), "TAG", 3);
  for (const FieldPlace& place : kPlaces) {
    const text::Text& field = fields.*place.field;
    std::memcpy(block.data() + place.offset, field.data(), std::min(field.size(), place.width));
  }
  block[kGenreOffset] = fields.genre;
  return block;
}

}  // namespace mpeg
