// APEv2 tags at the end of MP3 files.
#pragma once

#include <optional>
#include <vector>

#include "mpeg/audio/random_access.h"
#include "mpeg/formats/other.h"
#include "mpeg/id3v2/fields.h"

namespace mpeg::formats {

struct ApeTag {
  std::int64_t at = 0;  // where the tag starts (its header, when it has one)
  id3v2::TagFields fields;
  std::vector<Item> items;
  std::vector<Picture> pictures;
};

// The APEv2 tag whose footer ends at `end` (the file's end, or an ID3v1
// block's start), not reaching before `start` (the end of the ID3v2 tags).
std::optional<ApeTag> ReadApe(RandomAccessFile& file, std::int64_t end, std::int64_t start);

}  // namespace mpeg::formats
