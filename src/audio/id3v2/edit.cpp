#include "audio/id3v2/edit.h"

#include <algorithm>

#include "audio/id3v2/bytes.h"
#include "os/file_calls.h"

namespace audio::id3v2 {

namespace {

// Old frames are copied in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

std::uint64_t RangeSize(const Tag* old, const OutFrame& f) {
  if (f.external) return f.external->size;
  if (old == nullptr || f.body_from < 0) return 0;
  std::uint32_t size = old->frames[static_cast<std::size_t>(f.body_from)].size;
  return size > f.body_skip ? size - f.body_skip : 0;
}

void PutSize(std::string& out, std::uint64_t size, const OutTag& tag) {
  if (tag.major == 4 && !tag.plain_sizes) PutSyncsafe(out, static_cast<std::uint32_t>(size));
  else PutBigEndian(out, static_cast<std::uint32_t>(size));
}

// The first bytes of a frame made anew: its header and the body's own
// bytes, unsynchronised as the tag asks (a frame with an old body behind
// its own bytes is only ever made for a tag that is not unsynchronised).
std::string MadeBytes(const Tag* old, const OutTag& tag, const OutFrame& f) {
  std::string out = f.id;
  out.resize(4, ' ');
  std::array<std::uint8_t, 2> flags = f.flags;
  std::string_view body = f.body;
  std::string unsynced;
  if (tag.unsynchronised() && tag.major == 4) {
    unsynced = Unsynchronise(body);
    body = unsynced;
    flags[1] |= 0x02;
  }
  PutSize(out, body.size() + RangeSize(old, f), tag);
  out.push_back(static_cast<char>(flags[0]));
  out.push_back(static_cast<char>(flags[1]));
  out += body;
  if (tag.unsynchronised() && tag.major < 4) return Unsynchronise(out);
  return out;
}

}  // namespace

OutTag Carry(const Tag& old) {
  OutTag out;
  out.major = old.header.major;
  out.flags = static_cast<std::uint8_t>(old.header.flags & ~0x50);  // no extended header, no footer
  out.plain_sizes = old.plain_sizes;
  out.frames.reserve(old.frames.size() + 4);
  for (std::size_t i = 0; i < old.frames.size(); ++i) {
    OutFrame f;
    f.kept = f.origin = static_cast<int>(i);
    f.id = std::string(old.frames[i].Id());
    f.flags = old.frames[i].flags;
    out.frames.push_back(std::move(f));
  }
  return out;
}

OutTag Empty(int major) {
  OutTag out;
  out.major = major;
  return out;
}

OutFrame NewFrame(std::string_view id, std::string body) {
  OutFrame f;
  f.id = std::string(id);
  f.body = std::move(body);
  return f;
}

std::optional<std::string> OutFrameData(RandomAccessFile& file, const Tag& old, const OutFrame& f, std::size_t max) {
  if (f.kept >= 0) return FrameData(file, old, old.frames[static_cast<std::size_t>(f.kept)], max);
  // A frame made anew has no flags of its own yet: its body is its data.
  std::string data = f.body;
  if (f.body_from >= 0)
    data += StoredBody(file, old, old.frames[static_cast<std::size_t>(f.body_from)], f.body_skip, max);
  return data;
}

std::optional<std::string> WholeOutFrameData(RandomAccessFile& file, const Tag& old, const OutFrame& f) {
  if (f.kept < 0) return OutFrameData(file, old, f, SIZE_MAX);
  std::string data;
  const bool read = StreamFrameData(file, old, old.frames[static_cast<std::size_t>(f.kept)], [&](std::string_view piece) {
    data += piece;
    return true;
  });
  if (!read) return std::nullopt;
  return data;
}

ExternalData::~ExternalData() {
  if (fd >= 0) os::Close(fd);  // read only: a failing close loses nothing
}

void Replace(OutTag& out, const std::vector<std::size_t>& origins, std::vector<OutFrame> frames) {
  auto stands_for = [&](const OutFrame& f) {
    return f.origin >= 0 && std::find(origins.begin(), origins.end(), static_cast<std::size_t>(f.origin)) != origins.end();
  };
  auto first = std::find_if(out.frames.begin(), out.frames.end(), stands_for);
  std::size_t at = static_cast<std::size_t>(first - out.frames.begin());
  std::erase_if(out.frames, stands_for);
  at = std::min(at, out.frames.size());
  out.frames.insert(out.frames.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(frames.begin()),
                    std::make_move_iterator(frames.end()));
}

bool PlainSizesReadBack(const Tag* old, const OutTag& out) {
  if (out.major != 4 || !out.plain_sizes) return true;
  for (const OutFrame& f : out.frames) {
    const std::uint64_t size = f.kept >= 0 ? static_cast<std::uint64_t>(old->frames[static_cast<std::size_t>(f.kept)].stored) - 10
                                           : MadeBytes(old, out, f).size() - 10 + RangeSize(old, f);
    if (size < 0x80) continue;  // the same number either way
    // The first size the two readings take apart: a byte with its top bit
    // set is no syncsafe number, and the reader takes the plain one.
    for (int shift = 0; shift < 32; shift += 8)
      if ((size >> shift) & 0x80) return true;
    return false;
  }
  return true;
}

std::uint64_t FramesSize(const Tag* old, const OutTag& out, std::size_t first, std::size_t last) {
  std::uint64_t n = 0;
  for (std::size_t i = first; i < std::min(last, out.frames.size()); ++i) {
    const OutFrame& f = out.frames[i];
    if (f.kept >= 0) n += static_cast<std::uint64_t>(old->frames[static_cast<std::size_t>(f.kept)].stored);
    else n += MadeBytes(old, out, f).size() + RangeSize(old, f);
  }
  return n;
}

std::string HeaderBytes(const OutTag& out, std::uint64_t total) {
  std::string header = "ID3";
  header.push_back(static_cast<char>(out.major));
  header.push_back('\0');
  header.push_back(static_cast<char>(out.flags));
  PutSyncsafe(header, static_cast<std::uint32_t>(total - 10));
  return header;
}

bool StoredAsIs(const Tag* old, const OutTag& out, const OutFrame& f) {
  return f.kept >= 0 && (out.plain_sizes || !old->plain_sizes || out.major != 4);
}

bool SerializeFrame(RandomAccessFile* file, const Tag* old, const OutTag& out, const OutFrame& f, const Put& put) {
  // Old bytes: of the file, or of the old tag's frames as they read (its
  // unsynchronisation undone).
  auto copy = [&](TagBytes bytes, std::uint64_t n) {
    while (n > 0) {
      std::string_view piece = bytes.Take(static_cast<std::size_t>(std::min<std::uint64_t>(n, kPiece)));
      if (piece.empty() || !put(piece)) return false;
      n -= piece.size();
    }
    return true;
  };
  if (f.kept >= 0) {
    // The size made syncsafe: a new header, the stored data after it.
    const FrameRef& o = old->frames[static_cast<std::size_t>(f.kept)];
    std::string header(o.Id());
    PutSyncsafe(header, static_cast<std::uint32_t>(o.stored - 10));
    header.push_back(static_cast<char>(o.flags[0]));
    header.push_back(static_cast<char>(o.flags[1]));
    TagBytes rest(*file, o.at, o.at + o.stored, false);
    return put(header) && rest.Skip(10) && copy(rest, static_cast<std::uint64_t>(o.stored) - 10);
  }
  if (!put(MadeBytes(old, out, f))) return false;
  if (f.external) {
    // Another file's bytes, in pieces.
    std::string piece(static_cast<std::size_t>(std::min<std::uint64_t>(f.external->size, kPiece)), '\0');
    for (std::uint64_t at = 0; at < f.external->size;) {
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(f.external->size - at, piece.size()));
      std::int64_t got = os::ReadAt(f.external->fd, piece.data(), n, static_cast<std::int64_t>(at));
      if (got != static_cast<std::int64_t>(n) || !put(std::string_view(piece).substr(0, n))) return false;
      at += n;
    }
    return true;
  }
  const std::uint64_t n = RangeSize(old, f);
  if (n == 0) return true;
  const FrameRef& o = old->frames[static_cast<std::size_t>(f.body_from)];
  TagBytes bytes(*file, o.at, o.at + o.stored, old->header.resync_whole());
  return bytes.Skip(static_cast<std::uint64_t>(old->header.frame_header_size()) + f.body_skip) && copy(bytes, n);
}

}  // namespace audio::id3v2
