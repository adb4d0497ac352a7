// A frame given a new id, description or language with its value as it
// is: the value's bytes (every value, every byte, ill-formed ones too) kept
// as stored, only what was asked for made anew.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "audio/core/eight_bit.h"

namespace audio::id3v2 {

// The data of a frame `to_id` holding the value of the frame `from_id`
// whose data is `data`, with the description and language given (UTF-8;
// unchanged when absent). The value's bytes are kept in the frame's
// encoding; only where a new description or language cannot be written
// in it (text in ISO-8859-1, a description that is not ASCII) are the
// values written anew in an encoding of tag version `major` that holds
// everything, as they read (`how` for 8-bit text). Nothing when the two
// frames hold no value of a kind (a picture made a comment) or `data` is
// not such a frame's data.
std::optional<std::string> Rename(std::string_view from_id, std::string_view data, std::string_view to_id,
                                  const std::optional<std::string>& desc, const std::optional<std::string>& lang, int major,
                                  EightBit how);

}  // namespace audio::id3v2
