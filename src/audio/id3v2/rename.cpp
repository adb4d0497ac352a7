/*
 * Builds a frame's data under a new id by cutting the old data into parts along the source layout
 * and laying them out again along the target's. Rename looks up both layouts, refuses those
 * TextLike does not pass, and has Split take the old data apart. When both sides hold the same
 * sort of value and the encoding can carry the new description, the value's bytes are copied
 * untouched; otherwise they are decoded through Texts and encoded again. The encoding is settled
 * before anything is written, since the encoding byte, the description and its terminator depend
 * on it.
 */
#include "audio/id3v2/rename.h"

#include <algorithm>

#include "audio/id3v2/frames.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::id3v2 {

namespace {

// The parts of a text-like frame's data: its encoding, language and
// description as stored, and its value (the texts, the text, or the URL)
// as stored.
struct Parts {
  int encoding = 0;
  bool has_encoding = false;
  std::string language;
  // Absent when the layout has no description, which is not the same as one that is there but
  // empty.
  std::optional<std::string> description;  // its bytes, without terminator
  std::string value;
  Piece value_kind = Piece::kTexts;
};

// Needs a layout of at least one piece. A language or description may stand before the value, but
// a picture type or an owner rules the frame out: Parts has nowhere to keep it.
bool TextLike(const Layout& layout) {
  const Piece last = layout.pieces.back();
  return (last == Piece::kTexts || last == Piece::kText || last == Piece::kUrl) &&
         std::all_of(layout.pieces.begin(), layout.pieces.end(), [](Piece p) {
           return p == Piece::kEncoding || p == Piece::kLanguage || p == Piece::kDescription || p == Piece::kTexts ||
                  p == Piece::kText || p == Piece::kUrl;
         });
}

std::optional<Parts> Split(const Layout& layout, std::string_view data) {
  Parts p;
  for (Piece piece : layout.pieces) {
    switch (piece) {
      case Piece::kEncoding:
        // The cast keeps a byte such as 0xFF from passing as -1 where char is signed.
        if (data.empty() || static_cast<unsigned char>(data[0]) > 3) return std::nullopt;
        p.encoding = data[0];
        p.has_encoding = true;
        data.remove_prefix(1);
        break;
      case Piece::kLanguage:
        if (data.size() < 3) return std::nullopt;
        p.language = std::string(data.substr(0, 3));
        data.remove_prefix(3);
        break;
      case Piece::kDescription: {
        // Without a terminator `end` and `next` are both the data's size: the description takes
        // everything and the value is left empty.
        const Terminated t = FindTerminator(p.encoding, data);
        p.description = std::string(data.substr(0, t.end));
        data.remove_prefix(t.next);
        break;
      }
      default:
        p.value = std::string(data);
        p.value_kind = piece;
        data = {};
        break;
    }
  }
  return p;
}

// The value's texts as they read, in UTF-8.
std::vector<std::string> Texts(const Parts& p, EightBit how) {
  std::vector<std::string> out;
  if (p.value_kind == Piece::kUrl) {
    // Bytes from the first zero on are dropped; without one, find gives npos and substr takes it
    // all.
    out.push_back(EightBitToUtf8(std::string_view(p.value).substr(0, p.value.find('\0')), EightBit::kLatin1));
    return out;
  }
  for (const TextValue& v : DecodeStrings(p.encoding, p.value)) out.push_back(v.Utf8(how));
  return out;
}

// Encoding 0 is held to ASCII, as in EncodingFor, not to the whole of ISO-8859-1.
bool FitsEncoding(std::string_view utf8, int encoding) {
  return encoding != 0 || std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<std::string> Rename(std::string_view from_id, std::string_view data, std::string_view to_id,
                                  const std::optional<std::string>& desc, const std::optional<std::string>& lang, int major,
                                  EightBit how) {
  const Layout& from = LayoutOf(from_id);
  const Layout& to = LayoutOf(to_id);
  // The same kind of frame under another id: its data as it is.
  if (&from == &to && !desc && !lang) return std::string(data);
  if (!TextLike(from) || !TextLike(to)) return std::nullopt;
  std::optional<Parts> p = Split(from, data);
  if (!p) return std::nullopt;
  const bool url = p->value_kind == Piece::kUrl;
  const bool to_url = to.pieces.back() == Piece::kUrl;
  // A URL is ISO-8859-1 whatever the frame's encoding (which is its
  // description's): only a description needs one then.
  int encoding = p->has_encoding ? p->encoding : 0;
  // The URL's bytes do not depend on the encoding, so it can change for the description alone:
  // "Café" over encoding 0 moves a 2.3 tag's frame to 1 and a 2.4 tag's to 3, with the value still
  // kept.
  if (url && to_url && desc && !FitsEncoding(*desc, encoding)) encoding = EncodingFor(*desc, major);
  const bool kept = url == to_url && (!desc || FitsEncoding(*desc, encoding));
  std::string description;  // its bytes in `encoding`
  std::vector<std::string> texts;
  if (kept) {
    description = desc ? EncodeString(*desc, encoding) : p->description.value_or("");
  } else {
    // Written anew, as they read.
    texts = Texts(*p, how);
    std::string old_desc;
    if (p->description) {
      std::vector<TextValue> d = DecodeStrings(p->encoding, *p->description);
      if (!d.empty()) old_desc = d.front().Utf8(how);
    }
    const std::string d = desc.value_or(old_desc);
    // The text that the new encoding must hold. A URL target adds no texts, as its value is
    // written in encoding 0 below.
    std::string all = d;
    if (!to_url)
      for (const std::string& t : texts) all += t;
    encoding = EncodingFor(all, major);
    description = EncodeString(d, encoding);
  }
  std::string out;
  for (Piece piece : to.pieces) {
    switch (piece) {
      case Piece::kEncoding: out.push_back(static_cast<char>(encoding)); break;
      // The field is exactly three bytes, or what follows would shift: "en" becomes "enXXX", cut
      // to "enX".
      case Piece::kLanguage: out += (lang.value_or(p->language.empty() ? std::string("eng") : p->language) + "XXX").substr(0, 3); break;
      case Piece::kDescription: out += description + std::string(Terminator(encoding)); break;
      case Piece::kUrl:
        if (kept) out += p->value;
        else if (!texts.empty()) out += EncodeString(texts.front(), 0);
        break;
      default:
        if (kept) {
          out += p->value;
          break;
        }
        // A kText target takes the first text only; kTexts gets them all, with a terminator
        // between two and none after the last.
        for (std::size_t i = 0; i < texts.size() && (i == 0 || piece == Piece::kTexts); ++i) {
          if (i > 0) out += Terminator(encoding);
          out += EncodeString(texts[i], encoding);
        }
        break;
    }
  }
  return out;
}

}  // namespace audio::id3v2
