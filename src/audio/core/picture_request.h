// PICTURE.i against the pictures a file has, decided once for the formats
// that keep pictures whole in their metadata (FLAC, Ogg, MP4): which stay,
// which get a new type, description or image, which are added.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/core/listing.h"
#include "audio/core/options.h"
#include "audio/core/request.h"

namespace audio {

// The pictures read that PICTURE.i entries apply to: none when every
// picture is removed first (remove=pictures).
const std::vector<PictureInfo>& PicturesKept(const WriteOptions& options, const std::vector<PictureInfo>& read);

// Whether PICTURE.i asks for a change to the pictures read as `read`.
bool PicturesAsked(const WriteRequest& request, const std::vector<PictureInfo>& read);

// One picture after PICTURE.i: the one read at its place (`from`) kept, or
// with a new type or description (`changed`), or new image bytes (`data`).
struct PictureOut {
  std::optional<std::size_t> from;
  bool changed = false;
  int type = 3;
  std::string mime, desc;
  std::optional<std::string> data;
};
// The pictures after the request, in order: those read at their places,
// then new ones; a new entry with the description of a picture there takes
// its place, as a tag holds one picture of a description. Images from
// files of at most `max` bytes.
std::optional<WriteResult> ResolvePictures(const WriteRequest& request, const std::vector<PictureInfo>& read, std::size_t max,
                                           std::vector<PictureOut>& out);

// PICTURE.i.TYPE as a picture type 0-20, `was` when it is not set or
// empty; nothing for any other text.
std::optional<int> PictureType(const std::optional<std::string>& text, int was);

// The image file PICTURE.n.FILE names, opened (`fd`, which the caller
// closes) and checked: a regular file whose first bytes name an image
// type (`mime`); `size` its length.
std::optional<WriteResult> OpenImage(const std::string& path, std::size_t n, int& fd, std::uint64_t& size, std::string& mime);

// A file's image bytes, whole, and their MIME type from the first bytes;
// `n` is the entry's number, for the reason of a refusal.
std::optional<WriteResult> LoadImage(const std::string& path, std::size_t n, std::size_t max, std::string& data,
                                     std::string& mime);

// The MIME type an image's first bytes name (JPEG, PNG, GIF, WebP), or
// nothing.
std::optional<std::string> ImageMime(std::string_view first_bytes);

}  // namespace audio
