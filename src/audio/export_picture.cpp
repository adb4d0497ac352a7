/*
 * Exporting goes in three stages: the file is opened and its format located, the wanted picture is
 * resolved to a Source, and the Source is copied piece by piece into a WholeFile that is finished
 * last. FindPicture hides the differences between formats, so Copy needs to know only three shapes
 * of data. Errors are told apart by order: the file's status is looked at before an empty result
 * is taken to mean that there is no such picture.
 */
#include "audio/export_picture.h"

#include <cstring>

#include "audio/core/random_access.h"
#include "audio/core/replace.h"
#include "audio/flac/flac.h"
#include "audio/formats.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/tag.h"
#include "audio/mp3/mp3.h"
#include "audio/mp4/mp4.h"
#include "audio/ogg/ogg.h"

namespace audio {

namespace {

PictureResult Failed(int status, std::string reason) { return {status, std::move(reason)}; }
std::string ErrnoText(int e) { return std::strerror(e); }

// Where a picture's bytes are: a stretch of the file, bytes decoded, or
// the data of an ID3v2 frame (its header part passed over).
struct Source {
  // Used only when neither `decoded` nor `frame` is set, which is the order Copy tests them in.
  std::int64_t at = 0, size = 0;
  std::optional<std::string> decoded;
  // Kept with `frame`, because the entry holds only an index into this tag's frames.
  std::optional<id3v2::Tag> tag;
  std::optional<id3v2::PictureEntry> frame;
};

std::optional<Source> FindPicture(RandomAccessFile& file, const Located& l, std::size_t n) {
  Source s;
  switch (l.format) {
    case Format::kFlac: {
      std::optional<flac::Metadata> m = flac::Read(file, l.span.start, l.span.end, vorbis::Keep::kFields);
      std::optional<flac::PictureBytes> p = m ? flac::FindPicture(file, *m, n) : std::nullopt;
      if (!p) return std::nullopt;
      s.at = p->at;
      s.size = p->size;
      s.decoded = std::move(p->decoded);
      return s;
    }
    case Format::kOgg: {
      std::optional<ogg::Headers> h = ogg::Read(file, l.span.start, vorbis::Keep::kFields);
      s.decoded = h ? ogg::FindPicture(file, *h, n) : std::nullopt;
      if (!s.decoded) return std::nullopt;
      return s;
    }
    case Format::kMp4: {
      std::optional<mp4::Movie> m = mp4::Read(file, l.span.start, l.span.end);
      std::optional<mp4::Data> d = m ? mp4::FindPicture(*m, n) : std::nullopt;
      if (!d) return std::nullopt;
      s.at = d->payload_at;
      s.size = d->payload_size;
      return s;
    }
    default: {
      // MP3 and WAV: the ID3v2 tag's pictures (a WAV file's "id3 " chunk).
      std::optional<std::int64_t> at = l.format == Format::kApe ? std::nullopt : mp3::TagAt(file, l.wave);
      // APE files get no offset here, so they end as having no picture.
      if (at) s.tag = id3v2::ReadTag(file, *at);
      if (!s.tag) return std::nullopt;
      std::vector<id3v2::PictureEntry> pictures = id3v2::ListPictures(file, *s.tag, EightBit::kAuto);
      if (n == 0 || n > pictures.size()) return std::nullopt;
      s.frame = pictures[n - 1];
      return s;
    }
  }
}

// The picture's bytes to `put`, in pieces; false when they cannot be read
// (or `put` refused).
bool Copy(RandomAccessFile& file, const Source& s, const Put& put) {
  if (s.decoded) return put(*s.decoded);
  if (s.frame) {
    // The frame's data, its header part (type, description) passed over.
    std::uint64_t skip = s.frame->data_at;
    // `skip` lives across pieces because the header part may span several: with data_at 20 and
    // pieces of 8 bytes, the first two are dropped whole, the third loses 4 bytes and passes on 4.
    // A piece left empty counts as success without reaching `put`.
    return id3v2::StreamFrameData(file, *s.tag, s.tag->frames[s.frame->frame], [&](std::string_view piece) {
      const std::uint64_t drop = std::min<std::uint64_t>(skip, piece.size());
      skip -= drop;
      piece.remove_prefix(static_cast<std::size_t>(drop));
      return piece.empty() || put(piece);
    });
  }
  for (std::int64_t from = s.at, end = s.at + s.size; from < end;) {
    // At most 256 KiB is asked for at a time, and `from` moves by what actually came, so a short
    // read just leads to another. An empty one ends the copy as a failure, since the range is not
    // yet used up.
    std::string_view piece = file.Read(from, static_cast<std::size_t>(std::min<std::int64_t>(end - from, 256 * 1024)));
    if (piece.empty() || !put(piece)) return false;
    from += static_cast<std::int64_t>(piece.size());
  }
  return true;
}

}  // namespace

PictureResult ExportPicture(const std::string& path, long n, const std::string& out) {
  RandomAccessFile file(path);
  switch (file.status()) {
    case RandomAccessFile::Status::kOk: break;
    case RandomAccessFile::Status::kNotFound: return Failed(2, "not found");
    case RandomAccessFile::Status::kNotRegular: return Failed(3, "not a regular file");
    case RandomAccessFile::Status::kCannotOpen: return Failed(4, "cannot open: " + ErrnoText(file.error()));
    default: return Failed(5, "read error: " + ErrnoText(file.error()));
  }
  std::optional<Located> l = Locate(file);
  std::optional<Source> source = l && n >= 1 ? FindPicture(file, *l, static_cast<std::size_t>(n)) : std::nullopt;
  // FindPicture returns nothing for a read error as well as for a missing picture, so the status
  // must be tested before 14 is reported.
  if (file.status() != RandomAccessFile::Status::kOk) return Failed(5, "read error: " + ErrnoText(file.error()));
  if (!source) return Failed(14, "no picture " + std::to_string(n));
  // Begun only once the picture is found, so a wrong number never gets as far as `out`.
  WholeFile whole;
  if (std::optional<WriteResult> failed = whole.Begin(out)) return Failed(failed->status, failed->reason);
  const bool read = Copy(file, *source, [&](std::string_view piece) { return whole.Put(piece); });
  // Copy returns false for a failed write too; asking the writer first keeps that from being
  // reported as an unreadable picture.
  if (whole.Failure().status != 0) return Failed(whole.Failure().status, whole.Failure().reason);
  if (!read) {
    if (file.status() != RandomAccessFile::Status::kOk) return Failed(5, "read error: " + ErrnoText(file.error()));
    return Failed(14, "picture " + std::to_string(n) + " cannot be read (encrypted or damaged)");
  }
  const WriteResult done = whole.Finish();
  // Success passes through here as well, with status 0.
  return Failed(done.status, done.reason);
}

}  // namespace audio
