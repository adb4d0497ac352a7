// What mpgReadInfo tells of one audio file, whatever its format: the tags
// in UTF-8, each entry and picture when asked, and the properties of the
// real audio stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/core/options.h"

namespace audio {

struct FileInfo {
  int status = 0;      // 0 read; else 2 not found, 3 not a regular file, 4 cannot open, 5 read error
  std::string reason;  // for a non-zero status
  // Variable suffix and value, in the order they are set: the named fields,
  // TAGS and the audio properties, then the lists asked for.
  std::vector<std::pair<std::string_view, std::string>> values;
  std::vector<std::pair<std::string, std::string>> lists;
  int reads = 0;  // read calls made, for the tests of the reading pattern
  std::int64_t bytes_read = 0;
  std::uint64_t inflated = 0;  // bytes inflated from compressed frames
};

// The file read once; read once more when another program changed it
// meanwhile (its size, modification or change time moved), so that a tag
// written in place while it was read is not taken half old, half new.
FileInfo ReadFileInfo(const std::string& path, const ReadOptions& options);
inline FileInfo ReadFileInfo(const std::string& path, EightBit how) {
  ReadOptions o;
  o.how = how;
  return ReadFileInfo(path, o);
}

}  // namespace audio
