// What a program asks mpgWriteInfo to change, whatever the format, and the
// answer a write gives.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/named_fields.h"

namespace audio {

struct WriteResult {
  int status = 0;  // 0 done
  std::string reason;
  bool in_place = false;   // written over the file's own bytes
  bool unchanged = false;  // nothing to change: nothing was written
};

inline WriteResult Fail(int status, std::string reason) { return {status, std::move(reason)}; }
WriteResult ReadError(int error);
// A read of the file being written that failed (`error`), or that found
// fewer bytes than were there (`error` 0): another program changed it.
WriteResult ReadFailure(int error);
inline WriteResult Unchanged() { return {0, "unchanged", false, true}; }
inline constexpr const char* kChanged = "the file changed while it was being written";

// The values a program set, in UTF-8 (TITLE ... COMPILATION); unset and
// empty ones leave their fields as they are, and so does a value equal to
// what mpgReadInfo reads.
using FieldValues = std::array<std::optional<std::string>, kNamedCount>;

// FRAME.i as the program left it: the entry read at that place (or a new
// one past them), its id, description, language and text.
struct FrameChange {
  std::optional<std::string> id, desc, lang, text;
};
// PICTURE.i: the picture read at that place (or a new one), its type,
// description, and a file with new picture bytes.
struct PictureChange {
  std::optional<std::string> type, desc, file;
};

// A text up to its first zero byte, as every text a program gives is taken.
inline std::string_view UpToZero(std::string_view s) { return s.substr(0, s.find('\0')); }

// What a program's text for something read as `read` asks for: `read`
// itself when it is not given or is what was read (a program's copy of a
// text holding a zero byte ends there), else the text given.
inline std::string Asked(const std::optional<std::string>& given, const std::string& read) {
  return !given || *given == UpToZero(read) ? read : *given;
}

struct WriteRequest {
  FieldValues values;
  // ARTIST.0, ARTIST.1 ...: the separate values of the fields that may have
  // several, when the program set the count.
  std::array<std::optional<std::vector<std::string>>, kNamedCount> lists;
  std::optional<std::vector<FrameChange>> frames;      // when FRAME.0 is set
  std::optional<std::vector<PictureChange>> pictures;  // when PICTURE.0 is set
};

}  // namespace audio
