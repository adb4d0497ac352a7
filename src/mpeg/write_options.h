// What a caller may ask of mpgWriteInfo beside the fields, and the ID3v1
// block it then writes: no file is touched here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mpeg/id3v2/tag_writer.h"

namespace mpeg {

struct WriteOptions {
  bool force_v24 = false;  // a 2.3 tag becomes 2.4
  enum class V1 { kKeep, kWrite, kRemove } v1 = V1::kKeep;
  int v1_codepage = 0;  // with kWrite: 0 Latin-1, else 1-3
};

// Reads the options a REXX user types: words, in any case, such as
// "v24", "v1", "v1=1251", "v1=koi8r", "v1=latin1", "nov1". Nothing for an
// unknown word.
std::optional<WriteOptions> ParseWriteOptions(std::string_view text);

// The ID3v1 block for the frames the file will have, in Latin-1 (0) or
// codepage 1-3.
std::string V1Block(const std::vector<id3v2::RawFrame>& frames, int codepage);

}  // namespace mpeg
