// Writing the tags of FLAC, Ogg and MP4 files: what a program's request changes,
// a Vorbis comment edited by it, and each container's writer. The writers
// follow the MP3 writer's rules: the audio bytes never change, every other
// byte of the file stays as it was, and the file is changed by one write
// over its own bytes or replaced whole by a new file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/formats/other.h"
#include "audio/core/replace.h"
#include "audio/write_info.h"

namespace audio::formats {

// What a request changes in the named fields, against what a reader shows
// now: values set, not empty and not what is read; lists that are not the
// list read (empty values dropped from both); fields removed that have a
// value. Names in `remove=` that are no named field are kept in `others`.
struct Changes {
  std::array<std::optional<std::vector<std::string>>, kNamedCount> set;
  std::array<bool, kNamedCount> removed{};
  std::vector<std::string> others;
  bool Touches(Named n) const { return set[static_cast<std::size_t>(n)] || removed[static_cast<std::size_t>(n)]; }
};
Changes DecideChanges(const NamedFields& shown, const WriteRequest& request, const WriteOptions& options);

// A Vorbis comment: the vendor, then "KEY=value" entries as stored.
struct VorbisComment {
  std::string vendor;
  std::vector<std::string> entries;
  std::string Bytes() const;
};
// The comment at the start of `bytes`, and how many bytes it took.
std::optional<VorbisComment> ParseVorbisComment(std::string_view bytes, std::size_t* used);

// The request applied to a comment read as `shown`: FRAME.i against the
// entries (each entry with a key is a frame, as the reader lists them),
// `remove=` of named fields, keys and PICTURES, then the named fields,
// each written under its usual key where the first entry it replaces was.
std::optional<WriteResult> EditVorbisComment(VorbisComment& comment, const NamedFields& shown, const Changes& changes,
                                             const WriteRequest& request);

// Whether `remove=pictures` was asked. Every picture goes first then, and
// PICTURE.i entries only add pictures.
inline bool RemovesPictures(const WriteOptions& options) {
  for (const std::string& name : options.remove)
    if (name == "PICTURES") return true;
  return false;
}

// The pictures read that PICTURE.i entries apply to: none when every
// picture is removed first.
inline const std::vector<Picture>& PicturesKept(const WriteOptions& options, const std::vector<Picture>& read) {
  static const std::vector<Picture> none;
  return RemovesPictures(options) ? none : read;
}

// Whether PICTURE.i asks for a change to the pictures read as `read`.
bool PicturesAsked(const WriteRequest& request, const std::vector<Picture>& read);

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
std::optional<WriteResult> ResolvePictures(const WriteRequest& request, const std::vector<Picture>& read, std::size_t max,
                                           std::vector<PictureOut>& out);
// PICTURE.i.TYPE as a picture type 0-20, `was` when it is not set or
// empty; nothing for any other text.
std::optional<int> PictureType(const std::optional<std::string>& text, int was);
// A file's image bytes, whole, and their MIME type from the first bytes.
std::optional<WriteResult> LoadImage(const std::string& path, std::size_t n, std::size_t max, std::string& data,
                                     std::string& mime);
// A FLAC picture block's body (also METADATA_BLOCK_PICTURE's content) for
// `p` with image `data`; an old image keeps the dimensions of `old_body`.
std::string PictureBody(const PictureOut& p, std::string_view old_body, std::string_view data);
std::string Base64(std::string_view bytes);

// PICTURE.i applied to a comment's METADATA_BLOCK_PICTURE entries, read
// as `read`: entries changed in place, new ones added at the end.
std::optional<WriteResult> EditVorbisPictures(VorbisComment& comment, const WriteRequest& request,
                                              const std::vector<Picture>& read);

// Each writer reads the container at `at` (after any ID3v2 tags, which are
// kept as they are) through `file`, and writes through `opened`.
WriteResult WriteFlac(const std::string& path, const OpenedFile& opened, RandomAccessFile& file, std::int64_t at,
                      const WriteRequest& request, const WriteOptions& options);
WriteResult WriteOgg(const std::string& path, const OpenedFile& opened, RandomAccessFile& file, std::int64_t at,
                     const WriteRequest& request, const WriteOptions& options);
WriteResult WriteMp4(const std::string& path, const OpenedFile& opened, RandomAccessFile& file, std::int64_t at,
                     const WriteRequest& request, const WriteOptions& options);

// The extra room a rewritten FLAC file gets as padding, so that later
// edits fit in place.
inline constexpr std::size_t kFlacPadding = 4096;

}  // namespace audio::formats
