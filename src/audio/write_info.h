// mpgWriteInfo: the tags of one file changed safely. The audio bytes never
// change, no frame is lost, and at every moment the file's name holds the
// whole old file or the whole new one.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/named_fields.h"
#include "audio/core/options.h"

namespace audio {

struct WriteResult {
  int status = 0;  // 0 done
  std::string reason;
  bool in_place = false;   // the new tag was written over the old one's space
  bool unchanged = false;  // nothing to change: nothing was written
};

// The values a program set, in UTF-8 (TITLE ... COMMENT); unset and empty
// ones leave their fields as they are, and so does a value equal to what
// mpgReadInfo reads (the way `options.how` says).
using FieldValues = std::array<std::optional<std::string>, kNamedCount>;

// FRAME.i as the program left it: the frame read at that place (or a new
// one past them), its id, description, language and text.
struct FrameChange {
  std::optional<std::string> id, desc, lang, text;
};
// PICTURE.i: the picture read at that place (or a new one), its type,
// description, and a file with new picture bytes.
struct PictureChange {
  std::optional<std::string> type, desc, file;
};

struct WriteRequest {
  FieldValues values;
  // ARTIST.0, ARTIST.1 ...: the separate values of the fields that may have
  // several, when the program set the count.
  std::array<std::optional<std::vector<std::string>>, kNamedCount> lists;
  std::optional<std::vector<FrameChange>> frames;      // when FRAME.0 is set
  std::optional<std::vector<PictureChange>> pictures;  // when PICTURE.0 is set
};

WriteResult WriteFileInfo(const std::string& path, const WriteRequest& request, const WriteOptions& options);
inline WriteResult WriteFileInfo(const std::string& path, const FieldValues& values, const WriteOptions& options) {
  WriteRequest r;
  r.values = values;
  return WriteFileInfo(path, r, options);
}

// Padding a rewritten tag gets, so that later edits fit in place.
inline constexpr std::size_t kNewPadding = 2048;
// The largest stretch of a tag rewritten in place: a longer one (a large
// picture behind a changed title) goes to a new file, copied in pieces.
inline constexpr std::size_t kMaxInPlace = 8 << 20;

}  // namespace audio
