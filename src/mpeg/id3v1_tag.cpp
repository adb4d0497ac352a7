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
constexpr std::size_t kTrackOffset = 126;
constexpr std::size_t kCommentOffset = 97;
constexpr std::size_t kRoomBesideTrack = 28;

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
  if (block[kTrackOffset - 1] == 0 && block[kTrackOffset] != 0) fields.track = block[kTrackOffset];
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
  if (fields.track != 0) {
    block[kTrackOffset - 1] = 0;
    block[kTrackOffset] = fields.track;
  }
  return block;
}

TagBlock MergeTagBlock(const TagFields& fields, const TagFields& as_read, const TagBlock& on_disk) {
  TagBlock block = WriteTagBlock(fields);
  for (const FieldPlace& place : kPlaces) {
    if (place.offset == kCommentOffset) continue;
    if (fields.*place.field == as_read.*place.field)
      std::memcpy(block.data() + place.offset, on_disk.data() + place.offset, place.width);
  }
  if (fields.genre == as_read.genre) block[kGenreOffset] = on_disk[kGenreOffset];
  bool comment_kept = fields.comment == as_read.comment;
  bool track_kept = fields.track == as_read.track;
  if (comment_kept && track_kept) {
    std::memcpy(block.data() + kCommentOffset, on_disk.data() + kCommentOffset, kTextFieldWidth);
  } else if (comment_kept) {
    // A new track number beside the old comment, cut to the 28 bytes that
    // leave room for it (a track of 0 gives the two bytes back as zeros).
    std::memcpy(block.data() + kCommentOffset, on_disk.data() + kCommentOffset, kRoomBesideTrack);
    block[kTrackOffset - 1] = 0;
    block[kTrackOffset] = fields.track;
  } else if (track_kept && fields.track != 0 && fields.comment.size() > kRoomBesideTrack) {
    // The new comment needs the track's bytes: the comment wins, and the
    // field's bytes after it are zero (nothing of the track stays as text).
    std::fill_n(block.data() + kCommentOffset, kTextFieldWidth, 0);
    std::memcpy(block.data() + kCommentOffset, fields.comment.data(), fields.comment.size());
  }
  return block;
}

}  // namespace mpeg
