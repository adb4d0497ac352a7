// APEv2 tags at the end of MP3 files (as foobar2000 and Mp3tag write them):
// each item with its place, which a rebuild keeps byte for byte.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/core/bytes.h"
#include "audio/core/listing.h"
#include "audio/core/utf8.h"
#include "audio/id3v2/fields.h"

namespace audio::ape {

struct Tag {
  std::int64_t at = 0;  // where the tag starts (its header, when it has one)
  std::int64_t end = 0;  // where its footer ends
  bool header = false;
  std::uint32_t flags = 0;  // the footer's
  id3v2::TagFields fields;
  std::vector<Entry> items;
  std::vector<PictureInfo> pictures;
  // Each item as stored: the field it gives (text items), its bytes.
  struct Stored {
    std::optional<id3v2::Field> field;
    std::int64_t at = 0, end = 0;
  };
  std::vector<Stored> stored;
  bool whole = false;  // every item the footer counts read to its end
};

// The APEv2 tag whose footer ends at `end` (the file's end, or an ID3v1
// block's start), not reaching before `start` (the end of the ID3v2 tags).
std::optional<Tag> Read(RandomAccessFile& file, std::int64_t end, std::int64_t start);

// The tag with the text items of `values`' fields replaced where they are
// (several values separated by zero bytes, as APEv2 keeps them) or
// removed (an empty list), every other item byte for byte; nothing on a
// read error.
std::optional<std::string> Rebuild(RandomAccessFile& file, const Tag& tag,
                                      const std::array<std::optional<std::vector<std::string>>, id3v2::kFieldCount>& values);

}  // namespace audio::ape
