// What mpgReadInfo tells of one audio file: the tags (ID3v2 before ID3v1),
// in UTF-8, and the properties of the real audio stream.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/id3v2/text_encoding.h"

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
};

// What mpgReadInfo is asked: how to read 8-bit text, and which lists to set
// beside the fields (each value of a field that may have several, every
// frame, the pictures).
struct ReadOptions {
  id3v2::EightBit how = id3v2::EightBit::kAuto;
  bool lists = false, frames = false, pictures = false;
};
// Words in any case: one way of reading 8-bit text ("auto", "latin1", a
// codepage), "lists", "frames", "pictures", "full" (all three). Nothing for
// an unknown word.
std::optional<ReadOptions> ParseReadOptions(std::string_view text);

FileInfo ReadFileInfo(const std::string& path, const ReadOptions& options);
inline FileInfo ReadFileInfo(const std::string& path, id3v2::EightBit how) {
  ReadOptions o;
  o.how = how;
  return ReadFileInfo(path, o);
}

}  // namespace audio
