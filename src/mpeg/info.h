// What mpgReadInfo tells of one audio file: the tags (ID3v2 before ID3v1),
// in UTF-8, and the properties of the real audio stream.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mpeg/id3v2/text_encoding.h"

namespace mpeg {

struct FileInfo {
  int status = 0;      // 0 read; else 2 not found, 3 not a regular file, 4 cannot open, 5 read error
  std::string reason;  // for a non-zero status
  // Variable suffix and value, in the order they are set.
  std::vector<std::pair<std::string_view, std::string>> values;
  int reads = 0;  // read calls made, for the tests of the reading pattern
  std::int64_t bytes_read = 0;
};

FileInfo ReadFileInfo(const std::string& path, id3v2::EightBit how);

}  // namespace mpeg
