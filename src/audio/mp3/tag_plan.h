// The MP3 writer's model of the file, and what a request makes of it: the
// ID3v2 tag as read (frames walked to their end), the ID3v1 block and an
// APEv2 tag where they matter, the fields as mpgReadInfo shows them; and
// the new tag described against the old one, the ID3v1 block and the
// APEv2 tag as they will be.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "audio/ape/ape.h"
#include "audio/core/named_fields.h"
#include "audio/core/options.h"
#include "audio/core/random_access.h"
#include "audio/core/request.h"
#include "audio/id3v2/edit.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/tag.h"

namespace audio::mp3 {

struct Old {
  explicit Old(RandomAccessFile& f) : file(f), size(f.size()) {}
  RandomAccessFile& file;
  std::int64_t size = 0;
  std::optional<id3v2::Tag> tag;
  bool v1_read = false;  // the end of the file looked at for an ID3v1 block (only when it matters)
  std::string v1;        // the ID3v1 block ending the file, or empty
  // Further ID3v1 blocks right before it (a tagger that appended its block
  // again): bytes of them, which a file asked to have no block loses too.
  std::int64_t v1_stacked = 0;
  // The fields an APEv2 tag gives (in v1_fields, over the block's), and
  // the tag.
  std::array<bool, id3v2::kFieldCount> ape{};
  std::optional<ape::Tag> ape_tag;
  std::int64_t audio_from = 0, audio_end = 0;
  id3v2::TagFields v2_fields, v1_fields;
  NamedFields shown;  // what mpgReadInfo shows now
  // How the file's 8-bit text is read, decided for the file as mpgReadInfo
  // decides it, once the ID3v1 block is read.
  EightBit how = EightBit::kAuto;
  std::vector<std::string> eight_bit;  // the tag's 8-bit texts, under kAuto
};

// The ID3v1 block that ends the file, if any, the APEv2 tag before it, and
// the fields as mpgReadInfo shows them with them. Read only when it
// matters: a field the ID3v2 tag does not hold, an option about the block,
// a rewrite that copies the audio.
std::optional<WriteResult> ReadV1Block(Old& old);

struct TagPlan {
  id3v2::OutTag out;
  bool tag_changed = false;
  bool keep_v1 = true;  // the ID3v1 block stays whatever it is; else:
  std::string v1;       // the block to end the file with, or empty for none
  std::int64_t cut = 0;  // bytes of stacked ID3v1 blocks cut with the last one
  std::optional<std::string> ape;  // the APEv2 tag anew, when its fields change
};

// Padding a rewritten tag gets, so that later edits fit in place.
inline constexpr std::size_t kNewPadding = 2048;

std::optional<WriteResult> MakePlan(Old& old, const WriteRequest& req, const WriteOptions& options, TagPlan& plan);

}  // namespace audio::mp3
