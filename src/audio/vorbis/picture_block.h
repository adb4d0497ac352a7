// A picture as FLAC keeps it: its PICTURE block's body, which is also what
// a Vorbis comment's METADATA_BLOCK_PICTURE entry holds in base64. A type,
// a MIME type and a description (each a length and bytes), the image's
// width, height, depth and colours, then its data's length and the data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "audio/core/listing.h"
#include "audio/core/picture_request.h"

namespace audio::vorbis {

struct PictureHead {
  PictureInfo shown;          // type, MIME type and description as shown, the data's size
  std::uint64_t data_at = 0;  // where the data starts in the body
};

// Enough of a body for its head: a picture's MIME type and description
// are short, and one that is not is no picture worth showing.
inline constexpr std::size_t kPictureHead = 8 * 1024;

// The head of a body of `body_size` bytes from its first bytes `head`:
// nothing when its lengths run past what is there, or its data past the
// body's end (a block that claims more than it holds is no picture).
std::optional<PictureHead> ParsePictureHead(std::string_view head, std::uint64_t body_size);

// A body for `p` with image `data`; an image kept keeps the dimensions of
// `old_body`, a new one has them 0 ("unknown", as FLAC allows).
std::string PictureBody(const PictureOut& p, std::string_view old_body, std::string_view data);

}  // namespace audio::vorbis
