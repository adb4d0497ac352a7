// What mpgReadInfo shows of a file's ID3 tags: each field from the ID3v2
// tag when it has it, else from the fields below it (an APEv2 tag, the
// ID3v1 block); and one reading for all the file's 8-bit text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "audio/core/named_fields.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::id3 {

// How a file's 8-bit text is read: as the caller asked, or for kAuto one
// decision over the ID3v2 tag's 8-bit texts and the ID3v1 block's fields
// (`v1_block` empty when there is none); how sure, in percent, in `sure`.
id3v2::EightBit DecideReading(id3v2::EightBit how, const std::vector<std::string>& tag_texts, std::string_view v1_block,
                              int* sure = nullptr);

// What mpgReadInfo shows: each field from `v2` when it has a value there,
// else from `v1`; "05/12" as TRACK 5 and TRACKS 12.
NamedFields Show(const id3v2::TagFields& v2, const id3v2::TagFields& v1);
// The same, taking the values out of fields no longer needed.
NamedFields Show(id3v2::TagFields&& v2, id3v2::TagFields&& v1);

}  // namespace audio::id3
