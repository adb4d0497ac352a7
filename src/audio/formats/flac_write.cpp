// FLAC's tags written: the VORBIS_COMMENT block replaced among the metadata
// blocks, which keep their bytes and order. When the blocks fit the room
// the old ones and their padding took, they are written in place with
// padding after them; otherwise a new file gets them, padding for later
// edits, and the audio frames byte for byte.
#include <algorithm>

#include "audio/formats/edit.h"

namespace audio::formats {

namespace {

using Block = FlacBlock;

// A block of the new metadata: an old one's body, or new bytes.
struct OutBlock {
  int type = 0;
  int from = -1;  // the old block whose body it keeps
  std::string body;
  std::int64_t size(const std::vector<Block>& old) const { return from >= 0 ? old[static_cast<std::size_t>(from)].size() : static_cast<std::int64_t>(body.size()); }
};

constexpr std::int64_t kMaxBlockSize = (1 << 24) - 1;
constexpr int kPadding = 1, kComment = 4, kPicture = 6;

std::string Header(int type, bool last, std::int64_t size) {
  return {static_cast<char>(type | (last ? 0x80 : 0)), static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 8 & 0xFF),
          static_cast<char>(size & 0xFF)};
}

}  // namespace

WriteResult WriteFlac(const std::string& path, const OpenedFile& opened, RandomAccessFile& file, std::int64_t at,
                      const WriteRequest& request, const WriteOptions& options) {
  auto damaged = [] { return Fail(11, "the FLAC metadata cannot be read to its end; the file is left as it is"); };
  std::vector<Block> blocks;
  FlacBlocks walk(file, at);
  while (std::optional<Block> b = walk.Next()) {
    if (b->type == 0x7F) return damaged();  // no block has that type
    blocks.push_back(*b);
  }
  if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
  if (!walk.finished()) return damaged();
  if (blocks.front().type != 0) return damaged();
  const std::int64_t audio_from = walk.next_at();

  // What the reader shows now, and the request against it.
  std::optional<OtherInfo> info = ReadFlac(file, at, false);
  if (!info) return ReadError(file.error());
  // The picture blocks the reader lists, in order.
  std::vector<std::size_t> picture_blocks;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i].type != kPicture) continue;
    std::string_view head = file.Read(blocks[i].body, static_cast<std::size_t>(std::min<std::int64_t>(blocks[i].size(), 8 * 1024)));
    if (ParsePictureHeader(head)) picture_blocks.push_back(i);
  }
  if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
  std::vector<PictureOut> pictures;
  const bool drop_pictures = RemovesPictures(options);
  const std::vector<Picture>& kept_pictures = PicturesKept(options, info->pictures);
  const bool pictures_asked = PicturesAsked(request, kept_pictures);
  if (pictures_asked) {
    if (!drop_pictures && picture_blocks.size() != info->pictures.size())
      return Fail(14, "pictures inside a FLAC file's comment are not changed by this writer; remove=PICTURES removes them");
    if (std::optional<WriteResult> failed = ResolvePictures(request, kept_pictures, kMaxBlockSize - 4096, pictures))
      return *failed;
  }
  const Changes changes = DecideChanges(info->fields, request, options);

  const auto comment_block = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.type == kComment; });
  VorbisComment comment;
  comment.vendor = "sonotag";
  std::string old_body;
  if (comment_block != blocks.end()) {
    old_body.assign(file.Read(comment_block->body, static_cast<std::size_t>(comment_block->size())));
    if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
    if (static_cast<std::int64_t>(old_body.size()) < comment_block->size()) return Fail(8, kChanged);
    std::optional<VorbisComment> parsed = ParseVorbisComment(old_body, nullptr);
    if (!parsed) return Fail(11, "the FLAC file's Vorbis comment cannot be read to its end; the file is left as it is");
    comment = std::move(*parsed);
  }
  if (std::optional<WriteResult> failed = EditVorbisComment(comment, info->fields, changes, request)) return *failed;

  // The new blocks: the old ones in order, the comment replaced (or added
  // after STREAMINFO), padding gathered at the end.
  std::vector<OutBlock> out;
  bool changed = false;
  std::string new_body = comment.Bytes();
  if (static_cast<std::int64_t>(new_body.size()) > kMaxBlockSize)
    return Fail(13, "the Vorbis comment would be larger than a FLAC block holds (16 MB)");
  // A changed picture's new block body; the old image read when it stays.
  auto picture_body = [&](const PictureOut& p, std::size_t block) -> std::optional<std::string> {
    std::string old;
    if (p.from) {
      const Block& o = blocks[block];
      old.assign(file.Read(o.body, static_cast<std::size_t>(o.size())));
      if (static_cast<std::int64_t>(old.size()) < o.size()) return std::nullopt;
    }
    std::string_view data;
    if (p.data) {
      data = *p.data;
    } else if (std::optional<std::size_t> at = PictureDataAt(old)) {
      data = std::string_view(old).substr(*at, std::min<std::size_t>(Be32(old, *at - 4), old.size() - *at));
    }
    return PictureBody(p, old, data);
  };
  const std::size_t after_pictures = picture_blocks.empty() ? (comment_block != blocks.end() ? static_cast<std::size_t>(comment_block - blocks.begin()) : 0)
                                                            : picture_blocks.back();
  // New pictures go after the last one (or after the comment).
  auto add_new = [&]() -> std::optional<WriteResult> {
    for (std::size_t k = kept_pictures.size(); k < pictures.size(); ++k) {
      std::optional<std::string> body = picture_body(pictures[k], 0);
      if (!body) return Fail(8, kChanged);
      if (body->size() > static_cast<std::size_t>(kMaxBlockSize)) return Fail(13, "a picture larger than a FLAC block holds (16 MB)");
      out.push_back({kPicture, -1, std::move(*body)});
      changed = true;
    }
    return std::nullopt;
  };
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    if (b.type == kPadding) continue;
    if (b.type == kPicture && drop_pictures) {
      changed = true;
      if (i == after_pictures)
        if (std::optional<WriteResult> failed = add_new()) return *failed;
      continue;
    }
    const auto listed = std::find(picture_blocks.begin(), picture_blocks.end(), i);
    if (pictures_asked && !drop_pictures && listed != picture_blocks.end() &&
        pictures[static_cast<std::size_t>(listed - picture_blocks.begin())].changed) {
      std::optional<std::string> body = picture_body(pictures[static_cast<std::size_t>(listed - picture_blocks.begin())], i);
      if (!body) return file.status() != RandomAccessFile::Status::kOk ? ReadError(file.error()) : Fail(8, kChanged);
      out.push_back({kPicture, -1, std::move(*body)});
      changed = true;
    }
    else if (comment_block != blocks.end() && &b == &*comment_block) {
      changed = changed || new_body != old_body;
      out.push_back({kComment, -1, new_body});
    } else {
      out.push_back({b.type, static_cast<int>(i), {}});
    }
    if (i == 0 && comment_block == blocks.end() && !comment.entries.empty()) {
      changed = true;
      out.push_back({kComment, -1, new_body});
    }
    if (i == after_pictures)
      if (std::optional<WriteResult> failed = add_new()) return *failed;
  }
  if (!changed) {
    WriteResult r;
    r.unchanged = true;
    r.reason = "unchanged";
    return r;
  }
  std::int64_t needed = 0;
  for (const OutBlock& b : out) needed += 4 + b.size(blocks);
  const std::int64_t room = audio_from - (at + 4);

  // In place: the blocks and a padding block fill the old room exactly.
  const std::int64_t padding = room - needed - 4;
  if (needed == room || (padding >= 0 && padding <= kMaxBlockSize)) {
    if (needed < room) out.push_back({kPadding, -1, std::string(static_cast<std::size_t>(padding), '\0')});
    // The blocks that stay where they are, byte for byte (the last flag too).
    std::size_t first = 0;
    std::int64_t start = at + 4;
    while (first < out.size() && first < blocks.size() && out[first].from == static_cast<int>(first) &&
           (first + 1 < out.size()) == (first + 1 < blocks.size())) {
      start = blocks[first].end;
      ++first;
    }
    if (audio_from - start <= static_cast<std::int64_t>(kMaxInPlace)) {
      std::string bytes;
      bytes.reserve(static_cast<std::size_t>(audio_from - start));
      for (std::size_t i = first; i < out.size(); ++i) {
        const OutBlock& b = out[i];
        bytes += Header(b.type, i + 1 == out.size(), b.size(blocks));
        if (b.from < 0) {
          bytes += b.body;
          continue;
        }
        const Block& o = blocks[static_cast<std::size_t>(b.from)];
        std::string_view kept = file.Read(o.body, static_cast<std::size_t>(o.size()));
        if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
        if (static_cast<std::int64_t>(kept.size()) < o.size()) return Fail(8, kChanged);
        bytes += kept;
      }
      std::string was(file.Read(start, static_cast<std::size_t>(audio_from - start)));
      if (file.status() != RandomAccessFile::Status::kOk) return ReadError(file.error());
      if (static_cast<std::int64_t>(was.size()) < audio_from - start) return Fail(8, kChanged);
      if (std::optional<WriteResult> failed = WriteOver(opened, start, bytes, was)) return *failed;
      WriteResult r;
      r.in_place = true;
      return r;
    }
    if (needed < room) out.pop_back();
  }

  // A new file: whatever is before "fLaC" and the mark, the blocks, padding
  // for later edits, the audio frames.
  out.push_back({kPadding, -1, std::string(kFlacPadding, '\0')});
  NewFile f(opened, static_cast<std::size_t>(std::clamp<std::int64_t>(file.size() + static_cast<std::int64_t>(kFlacPadding), 64 << 10, 1 << 20)));
  if (std::optional<WriteResult> failed = f.Begin(path)) return *failed;
  if (!f.Copy(0, at + 4)) return f.Failure();
  for (std::size_t i = 0; i < out.size(); ++i) {
    const OutBlock& b = out[i];
    if (!f.Put(Header(b.type, i + 1 == out.size(), b.size(blocks)))) return f.Failure();
    const bool ok = b.from < 0 ? f.Put(b.body) : f.Copy(blocks[static_cast<std::size_t>(b.from)].body, blocks[static_cast<std::size_t>(b.from)].end);
    if (!ok) return f.Failure();
  }
  if (!f.Copy(audio_from, file.size())) return f.Failure();
  return f.Finish();
}

}  // namespace audio::formats
