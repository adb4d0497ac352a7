/*
 * Finds the frames of a tag and gives out their data on request. ReadTag parses the header, steps
 * over an extended header and has Walk record each frame's place, id, flags and size without
 * keeping its body; the Tag and FrameRef it returns are what the later reads work from. FrameView
 * and FrameData give a bounded amount of a frame's data, while StreamFrameData passes it on piece
 * by piece. Under most of this lies TagBytes, which hands out restored bytes but keeps its
 * position in file offsets, so sizes counted in one and places counted in the other stay in step.
 */
#include "audio/id3v2/tag.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "audio/id3v2/bytes.h"

namespace audio::id3v2 {

namespace {

// A compressed frame is inflated from at most this much of its body: a
// value needs far less, and a frame that claims gigabytes costs nothing.
constexpr std::size_t kMaxCompressedInput = 1 << 20;

bool IsIdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Makes an id fit for a damage message: bytes outside 0x20 to 0x7E become escapes, so 0xE9 comes
// out as \xE9.
std::string Printable(std::string_view id) {
  std::string out;
  for (char c : id) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(c);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      auto b = static_cast<unsigned char>(c);
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

// The two readings of a 2.4 frame size; Walk ignores the choice for 2.2 and 2.3. Syncsafe sizes
// carry seven bits a byte, so 00 00 01 00 is 128 read that way and 256 read plainly.
enum class Sizes { kSyncsafe, kPlain };

struct Walked {
  // Holds the frames found before any damage too, so a broken tag still yields its readable start.
  std::vector<FrameRef> frames;
  std::int64_t stop = 0;
  bool clean = true;
  std::string damage;
};

// Walks the frames from `from` to `end` (the file's offsets), sizes read as
// `sizes` says for a 2.4 tag.
Walked Walk(RandomAccessFile& file, const Header& h, std::int64_t from, std::int64_t end, Sizes sizes) {
  Walked w;
  w.frames.reserve(16);
  const std::size_t header_size = static_cast<std::size_t>(h.frame_header_size());
  const std::size_t id_size = h.major == 2 ? 3 : 4;
  // Restores a 2.2/2.3 tag's bytes as it goes; a 2.4 tag's are seen as stored, since there each
  // frame is unsynchronised on its own.
  TagBytes bytes(file, from, end, h.resync_whole());
  auto fail = [&](std::int64_t at, std::string why) {
    w.stop = at;
    w.clean = false;
    w.damage = std::move(why);
    return w;
  };
  while (true) {
    const std::int64_t at = bytes.position();
    if (bytes.at_end()) {
      w.stop = at;
      return w;
    }
    std::string_view head = bytes.Take(header_size);
    if (head.empty() || head[0] == '\0') {  // padding (a read error ends the walk too)
      w.stop = at;
      w.clean = !head.empty() || file.status() == RandomAccessFile::Status::kOk;
      if (!w.clean) w.damage = "a read error";
      return w;
    }
    if (head.size() < header_size) return fail(at, "a frame header cut short at the tag's end");
    std::string_view id = head.substr(0, id_size);
    if (!IsFrameId(id)) return fail(at, "no frame where one should start (\"" + Printable(id) + "\")");
    const unsigned char* p = Bytes(head);
    std::uint32_t size;
    if (h.major == 2) {
      size = BigEndian(p + 3, 3);
    } else if (h.major == 3 || sizes == Sizes::kPlain) {
      size = BigEndian(p + 4, 4);
    } else {
      if (!IsSyncsafe(p + 4)) return fail(at, "a frame size that is not syncsafe");
      size = Syncsafe(p + 4);
    }
    FrameRef f;
    // For a 2.2 name the fourth byte keeps its initial zero, by which FrameRef::Id tells three
    // letters from four.
    std::memcpy(f.id.data(), id.data(), id_size);
    // A 2.2 frame header is six bytes, name and size only, so its flags stay zero.
    if (h.major > 2) f.flags = {p[8], p[9]};
    f.size = size;
    f.at = at;
    // `id` can still be read after Skip: when resyncing it lies in a buffer that Skip leaves
    // alone, and otherwise Skip does not read the file.
    if (!bytes.Skip(size)) return fail(at, "frame " + Printable(id) + " runs past the tag's end");
    // Measured, not computed from `size`: in a resynced 2.3 tag a body of size 5 with one 0xFF
    // 0x00 pair takes 10 + 6 = 16 bytes in the file.
    f.stored = bytes.position() - at;
    w.frames.push_back(f);
  }
}

}  // namespace

bool IsFrameId(std::string_view id) {
  if (id.size() != 3 && id.size() != 4) return false;
  // iTunes once wrote 2.2 names padded with a space into 2.3 and 2.4 tags.
  for (std::size_t i = 0; i < id.size(); ++i)
    if (!IsIdChar(id[i]) && !(i == 3 && id[i] == ' ')) return false;
  // A digit may follow but not lead, so "TP1 " passes and "1TPA" does not.
  return id[0] >= 'A' && id[0] <= 'Z';
}

std::optional<Header> ParseHeader(std::string_view bytes) {
  if (bytes.size() < 10 || bytes.substr(0, 3) != "ID3") return std::nullopt;
  const unsigned char* p = Bytes(bytes);
  // A size byte with its top bit set means this is no header. Four bytes of seven bits give at
  // most 28 bits, so the size fits its field.
  if (p[3] < 2 || p[3] > 4 || p[4] == 0xFF || !IsSyncsafe(p + 6)) return std::nullopt;
  Header h;
  h.major = p[3];
  h.revision = p[4];
  h.flags = p[5];
  h.size = Syncsafe(p + 6);
  return h;
}

std::optional<Tag> ReadTag(RandomAccessFile& file, std::int64_t at) {
  std::optional<Header> h = ParseHeader(file.Read(at, 10));
  if (!h) return std::nullopt;
  Tag t;
  t.header = *h;
  t.at = at;
  t.end = at + h->total();
  // Leaves out the footer, which t.end counts, so that the walk does not take the footer for a
  // frame.
  std::int64_t end = at + 10 + static_cast<std::int64_t>(h->size);
  if (end > file.size()) {
    t.clean = false;
    t.damage = "the tag is longer than the file";
    end = file.size();
  }
  t.frames_at = at + 10;
  // Set now so that the early returns below leave an empty range of frames.
  t.frames_end = t.frames_at;
  if (h->major == 2 && h->extended()) {  // 2.2's compression flag: no scheme was ever defined
    t.clean = false;
    t.damage = "an ID3v2.2 tag marked compressed";
    return t;
  }
  if (h->extended()) {
    TagBytes bytes(file, t.frames_at, end, h->resync_whole());
    std::string size_bytes(bytes.Take(4));
    // A real size would need a first byte of at least 0x41 to look like an id, which is over a
    // billion as a plain integer.
    if (size_bytes.size() == 4 && IsFrameId(size_bytes)) {
      // The flag is set but a frame starts here: some taggers set the flag
      // and write no extended header.
      t.no_extended = true;
    } else {
      const unsigned char* p = Bytes(size_bytes);
      // A 2.3 size leaves out its own four bytes and a 2.4 size includes them: a stored 6 means 10
      // bytes in 2.3 and 6 in 2.4. The sum is 64-bit so that a huge stored size cannot wrap round
      // to a small one.
      std::uint64_t ext = size_bytes.size() < 4 ? 0 : h->major == 3 ? 4 + std::uint64_t{BigEndian(p, 4)} : Syncsafe(p);
      if (size_bytes.size() < 4 || ext < 6 || (h->major == 4 && !IsSyncsafe(p))) {
        t.clean = false;
        t.damage = "an extended header that cannot be read";
        return t;
      }
      // Starts over from the first byte, because `ext` counts the four size bytes already taken
      // above.
      TagBytes skip(file, t.frames_at, end, h->resync_whole());
      if (!skip.Skip(ext)) {
        t.clean = false;
        t.damage = "an extended header longer than the tag";
        return t;
      }
      t.frames_at = skip.position();
    }
  }
  Walked w = Walk(file, *h, t.frames_at, end, Sizes::kSyncsafe);
  if (h->major == 4 && !w.clean && t.clean) {
    // Frame sizes written as plain integers (as one widely used player did
    // for years): taken when that reading walks the tag cleanly.
    Walked plain = Walk(file, *h, t.frames_at, end, Sizes::kPlain);
    // Sizes below 128 are the same in both readings, so only larger frames tell them apart. A
    // plain reading that also fails is preferred only when it found more frames.
    if (plain.clean || plain.frames.size() > w.frames.size()) {
      t.plain_sizes = true;
      w = std::move(plain);
    }
  }
  t.frames = std::move(w.frames);
  t.frames_end = w.stop;
  // Damage noted earlier, such as a tag longer than the file, is not overwritten by what the walk
  // met.
  if (t.clean && !w.clean) {
    t.clean = false;
    t.damage = std::move(w.damage);
  }
  return t;
}

void TagBytes::DropStuffing() {
  // At the end nothing is read and the flag stays set, which does no harm as no byte follows.
  if (!after_ff_ || at_ >= end_) return;
  std::string_view next = file_.Read(at_, 1);
  // Only one zero goes: 0xFF 0x00 0x00 reads as 0xFF 0x00. Any other byte after 0xFF is data and
  // stays.
  if (!next.empty() && next[0] == '\0') ++at_;
  after_ff_ = false;
}

std::string_view TagBytes::Take(std::size_t n) {
  if (!resync_) {
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), std::max<std::int64_t>(end_ - at_, 0)));
    std::string_view v = file_.Read(at_, n);
    at_ += static_cast<std::int64_t>(v.size());
    return v;
  }
  taken_.clear();
  DropStuffing();
  while (taken_.size() < n && at_ < end_) {
    // Reads ahead by at least 256 bytes to spare small reads, but the position moves only over the
    // bytes used.
    std::size_t want = std::min<std::size_t>(std::max<std::size_t>(n - taken_.size(), 256), 64 * 1024);
    std::string_view chunk = file_.Read(at_, static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), end_ - at_)));
    if (chunk.empty()) break;
    std::size_t i = 0;
    while (i < chunk.size() && taken_.size() < n) {
      char c = chunk[i++];
      // The flag outlives the chunk and the call, so a pair split between two reads is still
      // recognised.
      if (after_ff_ && c == '\0') {
        after_ff_ = false;
        continue;
      }
      taken_.push_back(c);
      after_ff_ = static_cast<unsigned char>(c) == 0xFF;
    }
    // Counts dropped zeros too: taking 3 bytes from FF 00 41 42 gives FF 41 42 and moves the
    // position by 4.
    at_ += static_cast<std::int64_t>(i);
  }
  // Without this, a frame ending in 0xFF would leave its zero to the next one, and the places Walk
  // records would be a byte off.
  DropStuffing();
  return taken_;
}

bool TagBytes::Skip(std::uint64_t n) {
  if (!resync_) {
    // Here a failed skip leaves the position alone; when resyncing, it may have moved part of the
    // way.
    if (n > static_cast<std::uint64_t>(std::max<std::int64_t>(end_ - at_, 0))) return false;
    at_ += static_cast<std::int64_t>(n);
    return true;
  }
  DropStuffing();
  while (n > 0) {
    if (at_ >= end_) return false;
    std::string_view chunk = file_.Read(at_, static_cast<std::size_t>(std::min<std::int64_t>(64 * 1024, end_ - at_)));
    if (chunk.empty()) return false;
    std::size_t i = 0;
    while (i < chunk.size() && n > 0) {
      char c = chunk[i++];
      if (after_ff_ && c == '\0') {
        after_ff_ = false;
        continue;
      }
      // Only restored bytes count, as frame sizes do in a tag unsynchronised as a whole.
      --n;
      after_ff_ = static_cast<unsigned char>(c) == 0xFF;
    }
    at_ += static_cast<std::int64_t>(i);
  }
  DropStuffing();
  return true;
}

std::string StoredBody(RandomAccessFile& file, const Tag& tag, const FrameRef& frame, std::size_t from, std::size_t max) {
  TagBytes bytes(file, frame.at, frame.at + frame.stored, tag.header.resync_whole());
  if (!bytes.Skip(static_cast<std::uint64_t>(tag.header.frame_header_size()) + from)) return {};
  // The test keeps the subtraction from wrapping when `from` lies beyond the body.
  std::size_t n = frame.size > from ? std::min<std::size_t>(frame.size - from, max) : 0;
  return std::string(bytes.Take(n));
}

namespace {

// Inflates `in` into at most `max` bytes; nothing when it is not zlib data.
std::optional<std::string> Inflate(std::string_view in, std::size_t max) {
  // A first guess of eight times the input, doubled as needed up to `max`: 100 bytes in with a
  // `max` of 5000 give 1056, 2112, 4224, then 5000.
  std::string out(std::min<std::size_t>(max, in.size() * 8 + 256), '\0');
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  std::size_t produced = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (produced == out.size()) {
      // Stopping here leaves rc at Z_OK, which is how a full buffer is told from a failure below.
      if (out.size() >= max) break;
      out.resize(std::min(max, out.size() * 2));
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(out.size() - produced);
    rc = inflate(&z, Z_NO_FLUSH);
    produced = out.size() - z.avail_out;
  }
  inflateEnd(&z);
  // The end of the stream, or as much as a value can use; a stream cut
  // short gives what it holds.
  if (rc != Z_STREAM_END && rc != Z_OK && !(rc == Z_BUF_ERROR && produced > 0)) return std::nullopt;
  out.resize(produced);
  return out;
}

}  // namespace

std::optional<std::string_view> FrameView(RandomAccessFile& file, const Tag& tag, const FrameRef& frame, std::size_t max,
                                          std::string& scratch) {
  const int major = tag.header.major;
  const std::uint8_t format = frame.flags[1];
  const std::size_t header = static_cast<std::size_t>(tag.header.frame_header_size());
  // A 2.2 frame has no flags, so only the tag's unsynchronisation keeps it from this path.
  if (format == 0 && !tag.header.unsynchronised()) {
    // Most frames: their bytes in the file are their data, seen where they lie.
    std::string_view v = file.Read(frame.at + static_cast<std::int64_t>(header), std::min<std::size_t>(frame.size, max));
    return v;
  }
  // For a 2.3 tag `unsynced` stays false because StoredBody already restores the bytes; doing it
  // twice would turn FF 00 00 into FF.
  bool compressed = false, encrypted = false, unsynced = false;
  std::size_t extra = 0;  // bytes the frame's flags add before its data
  if (major == 3) {
    compressed = format & 0x80;
    encrypted = format & 0x40;
    extra = (compressed ? 4 : 0) + (encrypted ? 1 : 0) + ((format & 0x20) ? 1 : 0);
  } else if (major == 4) {
    compressed = format & 0x08;
    encrypted = format & 0x04;
    unsynced = (format & 0x02) || tag.header.unsynchronised();
    // Group byte, encryption byte and four bytes of data length: flags of 0x49 give 1 + 0 + 4 = 5,
    // and mark the frame compressed.
    extra = ((format & 0x40) ? 1 : 0) + (encrypted ? 1 : 0) + ((format & 0x01) ? 4 : 0);
  }
  if (encrypted) return std::nullopt;
  // Unsynchronised data can take up to twice its size.
  std::size_t want = compressed ? kMaxCompressedInput : unsynced ? max * 2 + 2 : max;
  std::string body = StoredBody(file, tag, frame, 0, extra + want);
  if (body.size() < extra) return std::nullopt;
  body.erase(0, extra);
  // Comes before inflating, since the stuffing was laid over the compressed bytes and zlib must
  // not see it.
  if (unsynced) body = Resync(body);
  if (compressed) {
    std::optional<std::string> plain = Inflate(body, max);
    if (!plain) return std::nullopt;
    file.CountInflated(plain->size());
    body = std::move(*plain);
  }
  // Up to twice `max` was read for unsynchronised data, so what is left may still be too long.
  if (body.size() > max) body.resize(max);
  scratch = std::move(body);
  return std::string_view(scratch);
}

namespace {

// What a frame's flags add before its data and do to it.
struct Additions {
  std::size_t extra = 0;  // bytes before the data
  bool compressed = false, encrypted = false, unsynced = false;
};

// FrameView reads the same flags by itself, so a change to their meaning has to be made in both
// places.
Additions AdditionsOf(const Tag& tag, const FrameRef& frame) {
  Additions a;
  const std::uint8_t format = frame.flags[1];
  if (tag.header.major == 3) {
    a.compressed = format & 0x80;
    a.encrypted = format & 0x40;
    a.extra = (a.compressed ? 4 : 0) + (a.encrypted ? 1 : 0) + ((format & 0x20) ? 1 : 0);
  } else if (tag.header.major == 4) {
    a.compressed = format & 0x08;
    a.encrypted = format & 0x04;
    a.unsynced = (format & 0x02) || tag.header.unsynchronised();
    a.extra = ((format & 0x40) ? 1 : 0) + (a.encrypted ? 1 : 0) + ((format & 0x01) ? 4 : 0);
  }
  return a;
}

}  // namespace

bool StreamFrameData(RandomAccessFile& file, const Tag& tag, const FrameRef& frame,
                     const std::function<bool(std::string_view)>& put) {
  const Additions a = AdditionsOf(tag, frame);
  if (a.encrypted) return false;
  const std::int64_t header = tag.header.frame_header_size();
  // The stored body, its additions passed over: a 2.2/2.3 tag's
  // unsynchronisation is the tag's (from the frame's first byte), 2.4's the
  // frame's (after its additions).
  std::int64_t from = frame.at, end = frame.at + frame.stored;
  std::uint64_t skip = static_cast<std::uint64_t>(header) + a.extra;
  bool resync = tag.header.resync_whole();
  if (a.unsynced) {
    // A 2.4 size counts stored bytes, so the additions are passed by file offset, and restoring
    // starts with the data behind them.
    from = frame.at + header + static_cast<std::int64_t>(a.extra);
    skip = 0;
    resync = true;
  }
  TagBytes bytes(file, from, end, resync);
  if (!bytes.Skip(skip)) return false;
  // When resyncing, the stored end bounds the reading and Take coming back empty ends the loop;
  // otherwise the size less the additions is counted down, and never below zero.
  std::uint64_t left = resync ? UINT64_MAX : frame.size - std::min<std::uint64_t>(frame.size, a.extra);
  z_stream z{};
  if (a.compressed && inflateInit(&z) != Z_OK) return false;
  std::string out(a.compressed ? 64 * 1024 : 0, '\0');
  bool ok = true, done = false;
  while (ok && !done && left > 0) {
    std::string_view piece = bytes.Take(static_cast<std::size_t>(std::min<std::uint64_t>(left, 64 * 1024)));
    if (piece.empty()) break;
    left -= resync ? 0 : piece.size();
    if (!a.compressed) {
      ok = put(piece);
      continue;
    }
    z.next_in = const_cast<Bytef*>(reinterpret_cast<const Bytef*>(piece.data()));
    z.avail_in = static_cast<uInt>(piece.size());
    while (ok && z.avail_in > 0 && !done) {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      int rc = inflate(&z, Z_NO_FLUSH);
      std::size_t produced = out.size() - z.avail_out;
      file.CountInflated(produced);
      // The piece lies in a buffer that the next round overwrites, so `put` has to use or copy it
      // before returning.
      if (produced > 0) ok = put(std::string_view(out).substr(0, produced));
      if (rc == Z_STREAM_END) done = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) ok = false;
      else if (rc == Z_BUF_ERROR && produced == 0) break;
    }
  }
  if (a.compressed) inflateEnd(&z);
  // Stricter than Inflate: a zlib stream that never reaches its end gives false here, though `put`
  // may already have been given pieces of it.
  return ok && file.status() == RandomAccessFile::Status::kOk && (!a.compressed || done);
}

// An empty frame gives 0 as well, so the result alone does not tell it from an unreadable one.
std::uint64_t DataSize(RandomAccessFile& file, const Tag& tag, const FrameRef& frame) {
  std::uint64_t n = 0;
  bool ok = StreamFrameData(file, tag, frame, [&](std::string_view piece) {
    n += piece.size();
    return true;
  });
  return ok ? n : 0;
}

std::optional<std::string> FrameData(RandomAccessFile& file, const Tag& tag, const FrameRef& frame, std::size_t max) {
  std::string scratch;
  std::optional<std::string_view> v = FrameView(file, tag, frame, max, scratch);
  if (!v) return std::nullopt;
  // The copy is needed: the view may point into `scratch`, which ends with this call.
  return std::string(*v);
}

}  // namespace audio::id3v2
