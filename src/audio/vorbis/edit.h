// A Vorbis comment changed as a program asked, on the model the reader
// reads: each entry the request does not name keeps its bytes and its
// place; an entry renamed keeps its value's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/changes.h"
#include "audio/core/picture_request.h"
#include "audio/core/request.h"
#include "audio/vorbis/comment.h"

namespace audio::vorbis {

// What the request does to the pictures a comment holds: the picture
// entries that change (entry index, the picture after) and new pictures
// to add at its end. Empty when the format keeps its pictures elsewhere.
struct PictureEdits {
  std::vector<std::pair<std::size_t, const PictureOut*>> changed;
  std::vector<const PictureOut*> added;
};

// The comment `comment`, stored as `bytes` (vendor to the last entry), as
// the request leaves it, into `out`:
// - picture entries changed and added as `pictures` says;
// - FRAME.i against the listed entries: an empty ID removes the entry, a
//   new ID with the text as read renames it (its value's bytes kept), a
//   new text rewrites it; entries past them add entries;
// - remove= of keys (PICTURES: every picture entry);
// - each named field that changes: its entries (every key read for it)
//   replaced by entries of its usual key where the first of them was.
// A refusal (a key that cannot be) in the result.
std::optional<WriteResult> Edit(const Comment& comment, std::string_view bytes, const NamedFields& shown,
                                const Changes& changes, const WriteRequest& request, const PictureEdits& pictures,
                                std::string& out);

}  // namespace audio::vorbis
