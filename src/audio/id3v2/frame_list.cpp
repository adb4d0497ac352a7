#include "audio/id3v2/frame_list.h"

#include <algorithm>

#include "audio/id3v2/bytes.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/frames.h"

namespace audio::id3v2 {

namespace {

// Enough of a picture frame's data for its MIME type, type and description.
constexpr std::size_t kPictureHead = 4096;

std::string Joined(std::vector<TextValue>& values, EightBit how, std::size_t max) {
  std::string out;
  for (TextValue& v : values) {
    if (!out.empty()) out += "; ";
    out += v.eight_bit ? EightBitToUtf8(v.bytes, how) : v.bytes;
    if (out.size() > max) break;
  }
  return CutUtf8(std::move(out), max);
}

bool IsPicture(std::string_view id) { return id == "APIC" || id == "PIC"; }

// The frame's flags that make its stored bytes other than its data.
bool Transformed(const Tag& tag, const FrameRef& frame) {
  return frame.flags[1] != 0 || tag.header.unsynchronised();
}

}  // namespace

bool IsTextLike(std::string_view id) {
  const Layout& layout = LayoutOf(id);
  return layout.name == LayoutOf("TIT2").name || layout.name == LayoutOf("TXXX").name ||
         layout.name == LayoutOf("WOAR").name || layout.name == LayoutOf("WXXX").name ||
         layout.name == LayoutOf("COMM").name || layout.name == LayoutOf("USER").name;
}

std::vector<FrameEntry> ListFrames(RandomAccessFile& file, const Tag& tag, EightBit how) {
  std::vector<FrameEntry> out;
  out.reserve(tag.frames.size());
  std::string scratch;
  for (const FrameRef& f : tag.frames) {
    FrameEntry e;
    e.id = LaterName(f.Id());
    e.size = f.size;
    const bool text_like = IsTextLike(f.Id());
    if (text_like || IsPicture(f.Id()) || LayoutOf(f.Id()).name != LayoutOf("XYZW").name) {
      // What the text can use (two bytes of UTF-16 a byte shown), and a
      // description before it.
      const std::size_t shown = 2 * MaxValueOf(e.id == "USLT" ? Field::kLyrics : Field::kTitle) + 8;
      const auto& pieces = LayoutOf(f.Id()).pieces;
      const bool described = std::find(pieces.begin(), pieces.end(), Piece::kDescription) != pieces.end();
      const std::size_t max = text_like ? (described ? 2 * shown + 4 : shown) : kPictureHead;
      std::optional<std::string_view> data = FrameView(file, tag, f, max, scratch);
      std::optional<Content> c = data ? Decode(f.Id(), *data) : std::nullopt;
      if (c) {
        e.desc = CutUtf8(c->description.Utf8(how));
        if (e.desc.empty() && !c->owner.bytes.empty()) e.desc = CutUtf8(c->owner.Utf8(EightBit::kLatin1));
        e.lang = CutUtf8(EightBitToUtf8(c->language, EightBit::kLatin1));
        if (text_like) e.text = Joined(c->texts, how, e.id == "USLT" ? MaxValueOf(Field::kLyrics) : kMaxValue);
      }
    }
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<PictureEntry> ListPictures(RandomAccessFile& file, const Tag& tag, EightBit how) {
  std::vector<PictureEntry> out;
  std::string scratch;
  for (std::size_t i = 0; i < tag.frames.size(); ++i) {
    const FrameRef& f = tag.frames[i];
    if (!IsPicture(f.Id())) continue;
    std::optional<std::string_view> data = FrameView(file, tag, f, kPictureHead, scratch);
    std::optional<Content> c = data ? Decode(f.Id(), *data) : std::nullopt;
    if (!c) continue;  // encrypted, or not a picture frame's data
    PictureEntry p;
    p.frame = i;
    p.type = c->picture_type;
    // ISO-8859-1 as stored, UTF-8 as every text the program gets.
    p.mime = CutUtf8(EightBitToUtf8(f.Id() == "PIC" ? MimeOfFormat(c->mime) : c->mime, EightBit::kLatin1));
    p.desc = CutUtf8(c->description.Utf8(how));
    p.data_at = c->data_at;
    p.plain = !Transformed(tag, f);
    if (p.plain) {
      p.size = f.size - c->data_at;
    } else {
      // Counted through the frame's transformations, in bounded pieces.
      p.size = DataSize(file, tag, f) - c->data_at;
    }
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace audio::id3v2
