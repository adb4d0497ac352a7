/*
 * Takes an old tag apart into a list of raw frames that can be edited and written out again.
 * ParseFrames splits the tag and gives 2.2 frames their 2.4 names, ApplyChanges replaces, removes
 * or adds frames in that list, and SerializeTag writes header, frames and padding. The last two
 * must be given the same major, because the text encoding, the year's frame name and the size
 * format depend on it. Frame flags are two bytes throughout, which FrameText and the sum in
 * TagSize rely on.
 */
#include "mpeg/id3v2/tag_writer.h"

#include <algorithm>
#include <cstdint>

#include "codepage/exact.h"
#include "mpeg/id3v2/bytes.h"
#include "mpeg/id3v2/tag_reader.h"

namespace mpeg::id3v2 {

namespace {

// Seven bits go into each byte, so n has to be below 2^28; 257 becomes 00 00 02 01.
void PutSyncsafe(std::string& out, std::uint32_t n) {
  out.push_back(static_cast<char>((n >> 21) & 0x7F));
  out.push_back(static_cast<char>((n >> 14) & 0x7F));
  out.push_back(static_cast<char>((n >> 7) & 0x7F));
  out.push_back(static_cast<char>(n & 0x7F));
}
void PutBigEndian(std::string& out, std::uint32_t n) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
}

// Version 2.2 frames that have a 2.4 frame of the same layout (PIC is
// converted to APIC on the way).
constexpr std::pair<std::string_view, std::string_view> kFrom22[] = {
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"},
    {"TP4", "TPE4"}, {"TAL", "TALB"}, {"TYE", "TDRC"}, {"TRK", "TRCK"}, {"TPA", "TPOS"}, {"TCO", "TCON"},
    {"TCM", "TCOM"}, {"TCR", "TCOP"}, {"TEN", "TENC"}, {"TBP", "TBPM"}, {"TKE", "TKEY"}, {"TLA", "TLAN"},
    {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOT", "TOAL"},
    {"TOR", "TDOR"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TSS", "TSSE"}, {"TXT", "TEXT"}, {"TXX", "TXXX"},
    {"TDY", "TDLY"}, {"TFT", "TFLT"}, {"COM", "COMM"}, {"ULT", "USLT"}, {"UFI", "UFID"}, {"CNT", "PCNT"},
    {"POP", "POPM"}, {"GEO", "GEOB"}, {"MCI", "MCDI"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"},
    {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"PIC", "APIC"},
};

// PIC's three-letter image format becomes APIC's MIME type.
std::string PicToApic(std::string_view body) {
  // The body is an encoding byte, three letters of format, the picture type, then description and
  // data. From byte 4 on both layouts agree and the bytes are copied; "PNG" in front of them
  // becomes "image/png" and a zero byte.
  if (body.size() < 5) return {};
  std::string format(body.substr(1, 3));
  for (char& c : format) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string mime = format == "jpg" ? "image/jpeg" : "image/" + format;
  return std::string(1, body[0]) + mime + '\0' + std::string(body.substr(4));
}

// The result starts with its encoding byte, as a text frame's body does; ApplyChanges splits that
// byte off again to build a comment.
std::string EncodeText(std::string_view utf8, int major) {
  if (major == 4) return "\x03" + std::string(utf8);
  // 2.3: Latin-1 when every character fits, else UTF-16 with a byte-order mark.
  std::string latin1 = "\x00";
  // The literal ends at its own zero and so gives an empty string; the resize is what adds the
  // encoding byte 0.
  latin1.resize(1);
  bool fits = true;
  for (std::size_t i = 0; i < utf8.size() && fits;) {
    char32_t c = codepage::DecodeUtf8(utf8, i);
    if (c > 0xFF) fits = false;
    else latin1.push_back(static_cast<char>(c));
  }
  if (fits) return latin1;
  std::string out("\x01\xFF\xFE", 3);
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = codepage::DecodeUtf8(utf8, i);
    auto unit = [&](char32_t u) {
      out.push_back(static_cast<char>(u & 0xFF));
      out.push_back(static_cast<char>(u >> 8));
    };
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: its upper ten bits give D83D, its lower ten
      // DE00.
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

}  // namespace

std::vector<RawFrame> ParseFrames(std::string_view tag, std::vector<std::string>* dropped) {
  std::vector<RawFrame> frames;
  std::optional<Header> h = ParseHeader(tag);
  if (!h) return frames;
  std::size_t end = std::min<std::size_t>(tag.size(), 10 + h->size);
  std::string body(tag.substr(10, end - 10));
  if ((h->flags & 0x80) && h->major < 4) body = Resync(body);
  std::size_t at = 0;
  if (h->major == 2 && (h->flags & 0x40)) return frames;  // no defined compression scheme
  if (h->flags & 0x40 && h->major >= 3 && body.size() >= 4) {
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    at = h->major == 3 ? 4 + BigEndian(p, 4) : Syncsafe(p);
  }
  const std::size_t header_size = h->major == 2 ? 6 : 10;
  while (at + header_size <= body.size() && body[at] != '\0') {
    const auto* p = reinterpret_cast<const unsigned char*>(body.data() + at);
    std::string id(body.substr(at, h->major == 2 ? 3 : 4));
    bool good = true;
    for (char c : id) good = good && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    if (!good) break;
    std::uint32_t size = h->major == 2 ? BigEndian(p + 3, 3) : h->major == 3 ? BigEndian(p + 4, 4) : Syncsafe(p + 4);
    if (at + header_size + size > body.size()) break;
    RawFrame f;
    f.body = body.substr(at + header_size, size);
    // Advanced before the 2.2 lookup, so a dropped frame is stepped over too.
    at += header_size + size;
    if (h->major == 2) {
      auto it = std::find_if(std::begin(kFrom22), std::end(kFrom22), [&](const auto& m) { return m.first == id; });
      if (it == std::end(kFrom22)) {
        if (dropped != nullptr) dropped->push_back(id);
        continue;
      }
      f.id = std::string(it->second);
      f.flags = std::string(2, '\0');
      if (id == "PIC") f.body = PicToApic(f.body);
    } else {
      f.id = id;
      // at is already past the body, so the flags are the two bytes before the body's start: for a
      // frame at 0 with 5 bytes, at is 15 and the flags are at 8.
      f.flags = body.substr(at - size - 2, 2);
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

// Nothing means there is no readable frame of that name; one that is there but holds no text gives
// an empty string. The first readable match decides.
std::optional<std::string> FrameText(const std::vector<RawFrame>& frames, std::string_view id) {
  for (const RawFrame& f : frames) {
    if (f.id != id || f.flags[1] != '\0') continue;  // a compressed or encrypted frame is not text we can read here
    std::vector<std::string> values = TextValues(f.body, EightBit::kLatin1);
    if (values.empty()) return std::string();
    return values.front();
  }
  return std::nullopt;
}

std::vector<RawFrame> ApplyChanges(std::vector<RawFrame> frames, const Changes& c, int major) {
  // Removes all frames of the name and puts one new frame where the first was. The place is kept
  // as an index because erase invalidates iterators, and it stays right since nothing before it is
  // removed. Without such a frame it is the end of the list.
  auto set_text = [&](std::string_view id, const std::optional<std::string>& value) {
    if (!value) return;
    auto first = std::find_if(frames.begin(), frames.end(), [&](const RawFrame& f) { return f.id == id; });
    std::size_t at = first == frames.end() ? frames.size() : static_cast<std::size_t>(first - frames.begin());
    frames.erase(std::remove_if(frames.begin(), frames.end(), [&](const RawFrame& f) { return f.id == id; }),
                 frames.end());
    if (value->empty()) return;
    frames.insert(frames.begin() + static_cast<std::ptrdiff_t>(std::min(at, frames.size())),
                  RawFrame{std::string(id), std::string(2, '\0'), EncodeText(*value, major)});
  };
  // 2.3 keeps the year in TYER, 2.4 in TDRC: a tag moving to 2.4 renames it.
  if (major == 4)
    for (RawFrame& f : frames)
      if (f.id == "TYER") f.id = "TDRC";
  set_text("TIT2", c.title);
  set_text("TPE1", c.artist);
  set_text("TALB", c.album);
  // The renaming above has to come first: an old TYER is then found here as TDRC and replaced, not
  // left beside the new frame.
  set_text(major == 4 ? "TDRC" : "TYER", c.year);
  set_text("TCON", c.genre);
  if (c.track || c.tracks) {
    // The old text supplies whichever half is not set: "3/12" with tracks "10" becomes "3/10". If
    // both halves end up empty, so does the value, and set_text removes the frame.
    std::string old = FrameText(frames, "TRCK").value_or("");
    std::string track = old.substr(0, old.find('/'));
    std::string tracks = old.find('/') == std::string::npos ? std::string() : old.substr(old.find('/') + 1);
    if (c.track) track = *c.track;
    if (c.tracks) tracks = *c.tracks;
    std::optional<std::string> value = track.empty() && tracks.empty() ? std::string()
                                       : tracks.empty()                 ? track
                                                                        : track + "/" + tracks;
    set_text("TRCK", value);
  }
  if (c.comment) {
    // The comment without a description is the one that changes.
    auto plain = std::find_if(frames.begin(), frames.end(), [&](const RawFrame& f) {
      if (f.id != "COMM" || f.body.size() < 5 || f.flags[1] != '\0') return false;
      bool wide = f.body[0] == 1 || f.body[0] == 2;
      // Byte 0 is the encoding and bytes 1 to 3 the language, so the description starts at 4, or
      // at 6 behind a mark.
      std::size_t d = 4;
      if (f.body[0] == 1 && f.body.size() >= 6) d += 2;  // a byte-order mark before an empty description
      return wide ? f.body.size() >= d + 2 && f.body[d] == '\0' && f.body[d + 1] == '\0' : f.body[4] == '\0';
    });
    std::string text = EncodeText(*c.comment, major);
    std::string body = std::string(1, text[0]) + "eng";
    // In UTF-16 description and text each have a mark of their own; the text's is already in what
    // EncodeText returned. The length 4 is given because the literal holds zeros.
    if (text[0] == 1) body += std::string("\xFF\xFE\0\0", 4) + text.substr(1);
    else body += std::string(1, '\0') + text.substr(1);
    if (plain != frames.end()) {
      if (c.comment->empty()) frames.erase(plain);
      else *plain = RawFrame{"COMM", std::string(2, '\0'), body};
    } else if (!c.comment->empty()) {
      frames.push_back(RawFrame{"COMM", std::string(2, '\0'), body});
    }
  }
  return frames;
}

std::size_t TagSize(const std::vector<RawFrame>& frames) {
  std::size_t n = 10;
  for (const RawFrame& f : frames) n += 10 + f.body.size();
  return n;
}

std::string SerializeTag(const std::vector<RawFrame>& frames, int major, std::size_t total) {
  std::size_t needed = TagSize(frames);
  std::size_t size = std::max(total, needed);
  std::string out = "ID3";
  out.push_back(static_cast<char>(major));
  out.push_back('\0');
  out.push_back('\0');
  // The stored size leaves out the ten header bytes. One frame with a 5-byte body needs 25; with a
  // total of 100 the header says 90 and 75 zeros follow, the first of which ends a reader's walk.
  PutSyncsafe(out, static_cast<std::uint32_t>(size - 10));
  for (const RawFrame& f : frames) {
    out += f.id;
    // The two forms differ from 128 on: 200 is 00 00 01 48 in 2.4 and 00 00 00 C8 in 2.3.
    if (major == 4) PutSyncsafe(out, static_cast<std::uint32_t>(f.body.size()));
    else PutBigEndian(out, static_cast<std::uint32_t>(f.body.size()));
    out += f.flags;
    out += f.body;
  }
  out.resize(size, '\0');
  return out;
}

}  // namespace mpeg::id3v2
