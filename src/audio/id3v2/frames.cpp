/*
 * Turns the bytes of a tag's frames into a Content and back, driven by one list of pieces for each
 * kind of frame. LayoutOf picks the list for an id, and Decode and Encode both walk it in order,
 * so a frame is read and written in the same shape. Decode cuts each piece from the front of what
 * is left, and the encoding it meets first governs the texts after it. A picture or other binary
 * payload is not copied into Content: Decode gives its offset and size, and Encode takes its bytes
 * as a separate argument.
 */
#include "audio/id3v2/frames.h"

#include <algorithm>
#include <utility>

namespace audio::id3v2 {

namespace {

using P = Piece;

// In each layout the encoding, where there is one, comes first, because later texts are split by
// it; a piece that takes all the remaining bytes (texts, URL, data) comes last.
const Layout kText{"text", {P::kEncoding, P::kTexts}};
const Layout kUserText{"user text", {P::kEncoding, P::kDescription, P::kTexts}};
const Layout kUrl{"URL", {P::kUrl}};
const Layout kUserUrl{"user URL", {P::kEncoding, P::kDescription, P::kUrl}};
const Layout kLangText{"text with a language", {P::kEncoding, P::kLanguage, P::kDescription, P::kText}};
const Layout kTermsOfUse{"terms of use", {P::kEncoding, P::kLanguage, P::kText}};
const Layout kPicture{"picture", {P::kEncoding, P::kMime, P::kPictureType, P::kDescription, P::kData}};
const Layout kPicture22{"picture", {P::kEncoding, P::kImageFormat, P::kPictureType, P::kDescription, P::kData}};
const Layout kOwnerData{"owner and data", {P::kOwner, P::kData}};
const Layout kObject{"object", {P::kEncoding, P::kMime, P::kFileName, P::kDescription, P::kData}};
const Layout kSyncedText{"synchronised text",
                         {P::kEncoding, P::kLanguage, P::kTimeFormat, P::kContentType, P::kDescription, P::kData}};
const Layout kBinary{"binary", {P::kData}};

// The frames whose layout is not told by their first letter.
constexpr std::pair<std::string_view, const Layout*> kByName[] = {
    {"TXXX", &kUserText}, {"TXX", &kUserText},       {"WXXX", &kUserUrl},   {"WXX", &kUserUrl},
    {"COMM", &kLangText}, {"COM", &kLangText},       {"USLT", &kLangText},  {"ULT", &kLangText},
    {"USER", &kTermsOfUse}, {"APIC", &kPicture},     {"PIC", &kPicture22},  {"UFID", &kOwnerData},
    {"UFI", &kOwnerData}, {"PRIV", &kOwnerData},     {"GEOB", &kObject},    {"GEO", &kObject},
    {"SYLT", &kSyncedText}, {"SLT", &kSyncedText},
    // 2.3's involved people: an encoding and texts, as 2.4's TIPL that
    // took its place.
    {"IPLS", &kText},     {"IPL", &kText},
};

// Without a closing zero the whole remainder is the string and nothing is left for the pieces
// after it.
std::string_view Latin1Z(std::string_view& rest) {
  std::size_t end = rest.find('\0');
  std::string_view s = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return s;
}

// An empty string may decode to no value at all; the fallback then still marks it as eight-bit
// when the encoding is 0.
TextValue TakeTerminated(int encoding, std::string_view& rest) {
  Terminated t = FindTerminator(encoding, rest);
  std::vector<TextValue> one = DecodeStrings(encoding, rest.substr(0, t.end));
  rest.remove_prefix(t.next);
  if (one.empty()) return {std::string(), encoding == 0};
  return std::move(one.front());
}

// Eight-bit bytes going back under encoding 0 are copied untouched, so they don't depend on how
// they were read as characters.
void PutText(std::string& out, const TextValue& v, int encoding) {
  out += v.eight_bit && encoding == 0 ? v.bytes : EncodeString(v.bytes, encoding);
}

}  // namespace

const Layout& LayoutOf(std::string_view id) {
  if (id.starts_with('T') && id != "TXXX" && id != "TXX") return kText;  // most frames: at once
  for (const auto& [name, layout] : kByName)
    if (name == id) return *layout;
  if (id.starts_with('T')) return kText;
  // Must follow the table search, which has already taken WXXX and WXX with their descriptions.
  if (id.starts_with('W')) return kUrl;
  return kBinary;
}

// Gives nothing for an encoding above 3 or a missing fixed-size piece, but accepts a missing
// terminator.
std::optional<Content> Decode(std::string_view id, std::string_view data) {
  Content c;
  std::string_view rest = data;
  for (Piece piece : LayoutOf(id).pieces) {
    switch (piece) {
      case P::kEncoding:
        // The cast matters where char is signed: 0xFF would be -1 and pass the test.
        if (rest.empty() || static_cast<unsigned char>(rest[0]) > 3) return std::nullopt;
        c.encoding = rest[0];
        rest.remove_prefix(1);
        break;
      case P::kLanguage:
      case P::kImageFormat: {
        if (rest.size() < 3) return std::nullopt;
        (piece == P::kLanguage ? c.language : c.mime) = std::string(rest.substr(0, 3));
        rest.remove_prefix(3);
        break;
      }
      case P::kPictureType:
        if (rest.empty()) return std::nullopt;
        c.picture_type = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(1);
        break;
      case P::kTimeFormat:
      case P::kContentType:
        if (rest.empty()) return std::nullopt;
        rest.remove_prefix(1);
        break;
      case P::kMime: c.mime = std::string(Latin1Z(rest)); break;
      case P::kOwner: c.owner = {std::string(Latin1Z(rest)), true}; break;
      case P::kFileName: c.file_name = TakeTerminated(c.encoding, rest); break;
      case P::kDescription: c.description = TakeTerminated(c.encoding, rest); break;
      case P::kTexts: c.texts = DecodeStrings(c.encoding, rest); rest = {}; break;
      // Unlike kTexts, only the first string counts; whatever follows its terminator is dropped.
      case P::kText: {
        std::vector<TextValue> all = DecodeStrings(c.encoding, rest);
        if (!all.empty()) c.texts.push_back(std::move(all.front()));
        rest = {};
        break;
      }
      // A URL has no encoding of its own, even in a user URL frame, so it is marked eight-bit and
      // ends at the first zero.
      case P::kUrl: {
        std::string_view url = rest.substr(0, rest.find('\0'));
        if (!url.empty()) c.texts.push_back({std::string(url), true});
        rest = {};
        break;
      }
      case P::kData:
        // For a picture with encoding 0, "image/png" and an empty description, this is 1 + 10 + 1
        // + 1 = 13. The size counts only the bytes passed in, which may be just the head of the
        // frame.
        c.data_at = data.size() - rest.size();
        c.data_size = rest.size();
        rest = {};
        break;
    }
  }
  return c;
}

// The length of the terminator that closes the last text, or 0 if the text runs to the end.
std::size_t TrailingTerminator(std::string_view id, std::string_view data) {
  const Layout& layout = LayoutOf(id);
  if (layout.pieces.back() != P::kTexts && layout.pieces.back() != P::kText) return 0;
  std::optional<Content> c = Decode(id, data);
  // Past this point the data has at least its encoding byte, so skipping one byte is valid.
  if (!c) return 0;
  // Where the last text starts: the pieces before it are read again.
  std::string_view rest = data.substr(1);
  for (Piece piece : layout.pieces) {
    if (piece == P::kLanguage) rest.remove_prefix(std::min<std::size_t>(3, rest.size()));
    if (piece == P::kDescription) rest.remove_prefix(FindTerminator(c->encoding, rest).next);
  }
  for (std::size_t at = 0; at < rest.size();) {
    Terminated t = FindTerminator(c->encoding, rest.substr(at));
    // With encoding 0, "Rock" and a zero give end 4 and next 5, the full size, so the result is 1.
    if (at + t.next == rest.size() && t.end < t.next) return t.next - t.end;
    at += t.next;
  }
  return 0;
}

std::string Encode(std::string_view id, const Content& c, std::string_view data) {
  std::string out;
  const int e = c.encoding;
  for (Piece piece : LayoutOf(id).pieces) {
    switch (piece) {
      case P::kEncoding: out.push_back(static_cast<char>(e)); break;
      // Padded or cut to exactly three bytes: "en" becomes "enX", an empty language "XXX".
      case P::kLanguage: out += (c.language + "XXX").substr(0, 3); break;
      case P::kImageFormat: out += (c.mime + "   ").substr(0, 3); break;
      case P::kPictureType: out.push_back(static_cast<char>(std::clamp(c.picture_type, 0, 255))); break;
      case P::kTimeFormat:
      case P::kContentType: out.push_back('\0'); break;
      case P::kMime: out += c.mime; out.push_back('\0'); break;
      case P::kOwner: out += c.owner.bytes; out.push_back('\0'); break;
      case P::kFileName: PutText(out, c.file_name, e); out += Terminator(e); break;
      case P::kDescription: PutText(out, c.description, e); out += Terminator(e); break;
      case P::kTexts:
      case P::kText:
        for (std::size_t i = 0; i < c.texts.size(); ++i) {
          // Terminators go between values, not after the last one.
          if (i > 0) out += Terminator(e);
          PutText(out, c.texts[i], e);
        }
        break;
      case P::kUrl:
        if (!c.texts.empty()) out += c.texts.front().bytes;
        break;
      case P::kData: out += data; break;
    }
  }
  return out;
}

}  // namespace audio::id3v2
