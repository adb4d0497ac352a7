// What a frame holds, by the layout of its kind: each kind of frame is
// described once, as the sequence of its fields, and reading, writing and
// converting frames all go by those descriptions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/id3v2/text_encoding.h"

namespace audio::id3v2 {

// The pieces a frame body is made of.
enum class Piece {
  kEncoding,     // one byte, 0-3, for the texts that follow
  kLanguage,     // three bytes
  kMime,         // ISO-8859-1 up to a zero byte (APIC's MIME type, GEOB's)
  kImageFormat,  // three bytes (2.2's PIC: "JPG", "PNG")
  kPictureType,  // one byte, 0-20
  kOwner,        // ISO-8859-1 up to a zero byte (UFID, PRIV)
  kFileName,     // text in the frame's encoding up to its terminator (GEOB)
  kDescription,  // text in the frame's encoding up to its terminator
  kTexts,        // the rest: texts in the frame's encoding, split at terminators
  kText,         // the rest: one text in the frame's encoding
  kUrl,          // the rest: ISO-8859-1
  kTimeFormat,   // one byte (SYLT)
  kContentType,  // one byte (SYLT)
  kData,         // the rest: bytes
};

struct Layout {
  std::string_view name;  // for messages
  std::vector<Piece> pieces;
};

// The layout of the frame named `id` (three letters in 2.2, four after).
const Layout& LayoutOf(std::string_view id);

struct Content {
  int encoding = 0;
  std::string language;
  std::string mime;  // APIC's MIME type, PIC's image format, GEOB's MIME type
  int picture_type = -1;
  TextValue owner, file_name, description;
  std::vector<TextValue> texts;  // the text(s), or the URL
  std::size_t data_at = 0;       // where the binary rest starts in the frame's data
  std::size_t data_size = 0;
};

// The frame's data (as FrameData gives it) read by its layout; nothing when
// the data is too short for it or names an unknown encoding.
std::optional<Content> Decode(std::string_view id, std::string_view data);

// The body of a frame of `id` holding `content` (its texts in UTF-8, written
// in `content.encoding`); `data` is its binary rest.
std::string Encode(std::string_view id, const Content& content, std::string_view data = {});

// The bytes of a terminator that ends the frame's last text (0 when none):
// a 2.2 or 2.3 tagger's habit, which 2.4 would read as one more, empty value.
std::size_t TrailingTerminator(std::string_view id, std::string_view data);

}  // namespace audio::id3v2
