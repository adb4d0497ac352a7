// Building a new ID3v2 tag from an old one: every frame the caller does not
// change is carried over byte for byte, the text frames it sets are made
// anew (UTF-8 in 2.4; Latin-1 or UTF-16 with a byte-order mark in 2.3), and
// a 2.2 tag becomes 2.4 with the frames that have an equivalent.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mpeg::id3v2 {

struct RawFrame {
  std::string id;     // four letters
  std::string flags;  // two bytes, as the frame had them (cleared for a converted 2.2 frame)
  std::string body;   // as stored
};

// The frames of a tag (its bytes from the header on, unsynchronisation of a
// 2.2/2.3 tag undone), for carrying over. Version 2.2 frames come back with
// their 2.4 names; those without an equivalent are left out and listed in
// `dropped`.
std::vector<RawFrame> ParseFrames(std::string_view tag, std::vector<std::string>* dropped = nullptr);

// What a caller sets: a field absent here is left as it is; an empty value
// removes the frame. All texts are UTF-8.
struct Changes {
  std::optional<std::string> title, artist, album, year, track, tracks, genre, comment;
};

// The frames after the changes, in the old order with new frames at the end.
// `major` is the version to write (3 or 4). Setting only TRACK or only
// TRACKS keeps the other part of the old TRCK text.
std::vector<RawFrame> ApplyChanges(std::vector<RawFrame> frames, const Changes& changes, int major);

// The tag's bytes: header, frames, then zero padding up to `total` bytes
// when `total` is larger than what the frames need (the header says so).
std::string SerializeTag(const std::vector<RawFrame>& frames, int major, std::size_t total = 0);
// Bytes the frames take with the header, without padding.
std::size_t TagSize(const std::vector<RawFrame>& frames);

// The text of a text frame (TIT2, TPE1, ...) in UTF-8, or nothing.
std::optional<std::string> FrameText(const std::vector<RawFrame>& frames, std::string_view id);

}  // namespace mpeg::id3v2
