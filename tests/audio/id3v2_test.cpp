// The pieces of the ID3v2 model on their own: text encodings, frame
// layouts, the frame walker and its recoveries, frame data behind the
// frames' flags, the field table and version conversion.
#include <gtest/gtest.h>

#include "audio/core/random_access.h"
#include "mpeg/fixtures.h"
#include "audio/id3v2/bytes.h"
#include "audio/id3v2/edit.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/frames.h"
#include "audio/id3v2/tag.h"
#include "audio/id3v2/text_encoding.h"
#include "support/temp_file.h"

namespace audio::id3v2 {
namespace {

using mpeg_fixtures::Be32;
using mpeg_fixtures::Compressed;
using mpeg_fixtures::Frame;
using mpeg_fixtures::Frames;
using mpeg_fixtures::Syncsafe;
using mpeg_fixtures::Tag;
using mpeg_fixtures::Text;
using mpeg_fixtures::Utf16Be;
using mpeg_fixtures::Utf16Le;
using testing_support::TempDir;


// Puts each value in brackets so that empty values and the places where text was split can be
// seen: two empty values and an x come out as [][][x], and no values at all as an empty string.
// The codepage given here reaches every value through Utf8().
std::string Joined(const std::vector<TextValue>& values, EightBit how = EightBit::kLatin1) {
  std::string out;
  for (const TextValue& v : values) out += "[" + v.Utf8(how) + "]";
  return out;
}


// ---- text encodings ---------------------------------------------------------

TEST(TextEncoding, StringsInEachEncoding) {
  // Byte strings that hold zeros are given an explicit length, since a string made from a bare
  // literal would end at the first zero. In the first row the length 9 takes in the last
  // terminator, and still two values are wanted: a terminator closes a value and does not open
  // another one. Leading terminators do yield empty values, as the second row shows.
  const struct {
    int encoding;
    std::string bytes;
    std::string want;
  } rows[] = {
      {0, std::string("Caf\xE9\0two\0", 9), "[Café][two]"},
      {0, std::string("\0\0x", 3), "[][][x]"},
      {3, std::string("Жизнь\0" "\xC0\xAF", 13), "[Жизнь][??]"},
      {1, "\xFF\xFE" + Utf16Le(u"Ab") + std::string("\0\0", 2) + Utf16Le(u"cd"), "[Ab][cd]"},   // the order carries on
      {1, "\xFE\xFF" + Utf16Be(u"Ab") + std::string("\0\0", 2) + Utf16Be(u"cd"), "[Ab][cd]"},
      {1, "\xFE\xFF" + Utf16Be(u"A") + std::string("\0\0", 2) + "\xFF\xFE" + Utf16Le(u"b"), "[A][b]"},
      {1, Utf16Le(u"no mark"), "[no mark]"},
      {2, Utf16Be(u"Жж"), "[Жж]"},
      {1, "\xFF\xFE" + Utf16Le(u"\U0001F3B5"), "[\U0001F3B5]"},           // a surrogate pair
      {1, "\xFF\xFE" + Utf16Le(std::u16string(1, 0xD800)) + Utf16Le(u"x"), "[\xEF\xBF\xBDx]"},  // high alone
      {1, "\xFF\xFE" + Utf16Le(std::u16string(1, 0xDC00)), "[\xEF\xBF\xBD]"},                   // low alone
      {1, "\xFF\xFE" + Utf16Le(std::u16string(1, 0xD800)), "[\xEF\xBF\xBD]"},                   // high at the end
      {1, "\xFF\xFE" + Utf16Le(u"ab") + "c", "[ab]"},                   // an odd byte at the end
      {2, std::string("\0A\0", 3), "[A]"},
      {1, "", ""},
      {1, "\xFF\xFE" + Utf16Le(std::u16string{0xD800, 0xE000}), "[\xEF\xBF\xBD\xEE\x80\x80]"},  // high, then no low
      {1, std::string("\xFF\0", 2), "[\xC3\xBF]"},            // not a mark: ÿ
      {1, std::string("\xFE\0", 2), "[\xC3\xBE]"},            // nor this: þ
      {1, "A", ""},                                              // one byte: no character
  };
  for (const auto& r : rows) EXPECT_EQ(Joined(DecodeStrings(r.encoding, r.bytes)), r.want) << r.encoding << " " << r.want;
}

TEST(TextEncoding, EncodingNewText) {
  // The second argument is the tag's major version. Plain ASCII gets encoding 0; anything beyond
  // it gets UTF-16 in 2.3, which has no UTF-8, and UTF-8 in 2.4. The é would fit in ISO-8859-1,
  // yet it is not written as encoding 0, so a reader that guesses codepages has nothing to
  // mistake.
  EXPECT_EQ(EncodingFor("ascii", 3), 0);
  EXPECT_EQ(EncodingFor("café", 3), 1);
  EXPECT_EQ(EncodingFor("café", 4), 3);
  // Encoding 1 is written with the little-endian mark first and no terminator after; the note
  // outside the basic plane becomes a surrogate pair.
  EXPECT_EQ(EncodeString("Жé\U0001F3B5", 1), "\xFF\xFE" + Utf16Le(u"Жé\U0001F3B5"));
  EXPECT_EQ(EncodeString("bad \xC0", 1), "\xFF\xFE" + Utf16Le(u"bad ?"));
  // What the target cannot hold becomes a question mark instead of failing the whole string: Ж has
  // no ISO-8859-1 byte, é is the single byte E9.
  EXPECT_EQ(EncodeString("Жé", 0), "?\xE9");
  EXPECT_EQ(EncodeString("Жé", 3), "Жé");
  EXPECT_EQ(Terminator(0).size(), 1u);
  EXPECT_EQ(Terminator(2).size(), 2u);
  // The bytes are 61 00 00 00. The zeros at offsets 1 and 2 belong to different UTF-16 units, so
  // the search has to step by two and stops at offset 2.
  EXPECT_EQ(FindTerminator(1, std::string("a\0\0\0", 4)).end, 2u);  // the pair at an even place
  // With no terminator found, next is the size of the data, so a caller that goes on from it is at
  // the end.
  EXPECT_EQ(FindTerminator(1, std::string("ab", 2)).next, 2u);
}

TEST(TextEncoding, EightBitTextEachWay) {
  // The same six bytes are read three ways below: named as Windows-1251, guessed as it, and taken
  // as Latin-1, where each byte is simply the character of that number.
  const std::string win = "\xCB\xF3\xF7\xF8\xE8\xE5";  // "Лучшие" in Windows-1251
  EXPECT_EQ(EightBitToUtf8(win, EightBit::kWin1251), "Лучшие");
  EXPECT_EQ(EightBitToUtf8(win, EightBit::kAuto), "Лучшие");
  EXPECT_EQ(EightBitToUtf8("\x8B\xE3\xE7", EightBit::kCp866), "Луч");
  EXPECT_EQ(EightBitToUtf8("\xEC\xD5\xDE", EightBit::kKoi8), "Луч");
  EXPECT_EQ(EightBitToUtf8(win, EightBit::kLatin1), "Ëó÷øèå");
  EXPECT_EQ(EightBitToUtf8("plain", EightBit::kAuto), "plain");
  // CP866 bytes that are well-formed UTF-8 of another script ("Ёлка" is one
  // character, U+2BAA0) are read as CP866, alone or in a file decided as
  // such, and in their own codepage in a file decided as Latin-1; UTF-8 of
  // European scripts and of other scripts that is Russian in no codepage
  // is UTF-8 still, and asked for as UTF-8 it is taken as it stands.
  const std::string yolka = "\xF0\xAB\xAA\xA0";
  // In CP866 the four bytes F0 AB AA A0 are Ё, л, к and а, one byte a letter. Being valid UTF-8 is
  // therefore not enough to settle the guess; only kUtf8 takes the bytes unexamined.
  EXPECT_EQ(EightBitToUtf8(yolka, EightBit::kAuto), "Ёлка");
  EXPECT_EQ(EightBitToUtf8(yolka, EightBit::kFileCp866), "Ёлка");
  EXPECT_EQ(EightBitToUtf8(yolka, EightBit::kFileLatin1), "Ёлка");
  EXPECT_EQ(EightBitToUtf8(yolka, EightBit::kUtf8), yolka);
  EXPECT_EQ(EightBitToUtf8("東京事変", EightBit::kAuto), "東京事変");
  EXPECT_EQ(EightBitToUtf8("東京事変", EightBit::kFileCp866), "東京事変");
  EXPECT_EQ(EightBitToUtf8("Кино", EightBit::kFileWin1251), "Кино");
  // Each Ж takes two bytes, so a limit of 3 falls inside the second one and the cut moves back to
  // 2. The limit counts bytes, not characters, and the result may be shorter than the limit.
  EXPECT_EQ(CutUtf8("ЖЖ", 3), "Ж");
  EXPECT_EQ(CutUtf8("ab", 5), "ab");
  EXPECT_EQ(CutUtf8("\x80\x80\x80", 1), "");  // no character boundary before the cut
}

// ---- frame layouts ----------------------------------------------------------

TEST(Frames, EveryLayoutReadsBackWhatIsWritten) {
  // Each row is a frame and the encoding to write it in. The three-letter names are those of 2.2,
  // whose picture layout differs from APIC.
  const struct {
    const char* id;
    int encoding;
  } rows[] = {
      {"TIT2", 0}, {"TIT2", 1}, {"TIT2", 3}, {"TXXX", 1}, {"TXX", 0}, {"WOAR", 0}, {"WXXX", 3}, {"COMM", 1},
      {"COMM", 0}, {"USLT", 3}, {"USER", 0}, {"APIC", 3}, {"PIC", 0}, {"UFID", 0}, {"PRIV", 0}, {"GEOB", 1},
      {"SYLT", 3}, {"MCDI", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.id) + " " + std::to_string(r.encoding));
    // One Content with every member filled serves all the rows: Encode takes from it just the
    // pieces in the frame's layout, and the rest must not disturb the body.
    Content c;
    c.encoding = r.encoding;
    c.language = "rus";
    // PIC holds a format of exactly three characters where APIC holds a terminated MIME type, so
    // the longer string could not come back from it unchanged.
    c.mime = r.id == std::string("PIC") ? "PNG" : "image/png";
    c.picture_type = 3;
    c.owner = {"owner@example", true};
    c.file_name = {"file.bin", false};
    c.description = {"описание", false};
    c.texts = {{"first", false}, {"второй", false}};
    // Cyrillic would turn into question marks in encoding 0 and the comparison of descriptions
    // below would fail, so these rows use an ASCII description.
    if (r.encoding == 0) c.description = {"desc", false};
    std::string data = "\x01\x02\x03";
    std::string body = Encode(r.id, c, data);
    std::optional<Content> back = Decode(r.id, body);
    ASSERT_TRUE(back);
    const Layout& layout = LayoutOf(r.id);
    // A piece that is missing from the layout is not written, so there is nothing to read back;
    // the checks below follow the layout table and not the frame's name. A new kind of piece needs
    // a check of its own here.
    auto has = [&](Piece p) { return std::find(layout.pieces.begin(), layout.pieces.end(), p) != layout.pieces.end(); };
    if (has(Piece::kEncoding)) {
      EXPECT_EQ(back->encoding, r.encoding);
    }
    if (has(Piece::kLanguage)) {
      EXPECT_EQ(back->language, "rus");
    }
    if (has(Piece::kDescription)) {
      EXPECT_EQ(back->description.Utf8(EightBit::kLatin1), c.description.bytes);
    }
    if (has(Piece::kMime) || has(Piece::kImageFormat)) {
      EXPECT_EQ(back->mime, c.mime);
    }
    if (has(Piece::kPictureType)) {
      EXPECT_EQ(back->picture_type, 3);
    }
    if (has(Piece::kOwner)) {
      EXPECT_EQ(back->owner.bytes, "owner@example");
    }
    if (has(Piece::kFileName)) {
      EXPECT_EQ(back->file_name.bytes, "file.bin");
    }
    // Encoding 0 is left out because the second text is Cyrillic and cannot survive it. In the
    // others both texts have to come back as separate values.
    if (has(Piece::kTexts) && r.encoding != 0) {
      EXPECT_EQ(Joined(back->texts), "[first][второй]");
    }
    if (has(Piece::kText)) {
      EXPECT_EQ(Joined(back->texts), "[first]");  // one text: what follows a terminator is not it
    }
    if (has(Piece::kUrl)) {
      EXPECT_EQ(Joined(back->texts), "[first]");
    }
    if (has(Piece::kData)) {
      // Decode reports binary data as an offset and a size within the body instead of copying it,
      // so the offset has to count every piece before the data, terminators included.
      EXPECT_EQ(body.substr(back->data_at, back->data_size), data);
    }
  }
}

TEST(Frames, DataTooShortForItsLayout) {
  // Decoding fails when a piece that must be there is cut off: no encoding byte, a language of two
  // letters instead of three, a MIME type without its terminator, or one with no picture type
  // after it. An encoding byte of 4 fails too, as the known ones are 0 to 3.
  const std::pair<const char*, std::string> rows[] = {
      {"TIT2", ""},          {"TIT2", "\x04text"},    {"COMM", "\3en"},         {"APIC", std::string("\0image/png\0", 11)},
      {"PIC", "\0PN"},       {"SYLT", "\3eng"},       {"SYLT", "\3eng\2"},     {"APIC", std::string("\0image", 6)},
  };
  for (const auto& [id, data] : rows) EXPECT_FALSE(Decode(id, data)) << id << " " << data.size();
  EXPECT_EQ(Joined(Decode("WOAR", std::string("http://x\0junk", 13))->texts), "[http://x]");
  // An empty URL frame is valid and has no values, unlike an empty text frame, which lacks even
  // its encoding byte.
  EXPECT_TRUE(Decode("WOAR", "")->texts.empty());
  EXPECT_EQ(Decode("TXXX", std::string("\0desc", 5))->description.bytes, "desc");  // no terminator: all of it
  // An ID the table does not know gets a fallback layout, so LayoutOf has an answer for it too.
  EXPECT_EQ(LayoutOf("XYZW").name, "binary");
  // 8-bit text as stored goes back as it was in ISO-8859-1; a URL frame
  // with no URL has an empty body.
  Content c;
  c.description = {"\xCB\xF3", true};
  c.texts = {{"x", false}};
  // The bytes are the encoding, the description, its terminator and the text. No terminator
  // follows the last text, so the body is 5 bytes long.
  EXPECT_EQ(Encode("TXXX", c), std::string("\0\xCB\xF3\0x", 5));
  EXPECT_EQ(Encode("WOAR", Content{}), "");
}

TEST(Frames, TrailingTerminators) {
  // The wanted number is the size in bytes of one terminator at the very end of the text: 1 in an
  // 8-bit encoding, 2 in UTF-16, 0 if there is none. Terminators between values, or between a
  // description and its text, do not count: of the two in A, 0, B, 0 only the last does.
  const struct {
    const char* id;
    std::string data;
    std::size_t want;
  } rows[] = {
      {"TIT2", std::string("\0Title\0", 7), 1},
      {"TIT2", std::string("\0Title", 6), 0},
      {"TIT2", std::string("\0A\0B\0", 5), 1},
      {"TIT2", "\1\xFF\xFE" + Utf16Le(u"Ab") + std::string("\0\0", 2), 2},
      {"TIT2", "\1\xFF\xFE" + Utf16Le(u"Ab"), 0},
      {"COMM", std::string("\0eng\0note\0", 10), 1},
      {"COMM", std::string("\0eng" "desc\0note", 13), 0},
      {"TXXX", std::string("\0desc\0value\0", 12), 1},
      {"APIC", std::string("\0image/png\0\3\0data\0", 18), 0},  // a picture's data is no text
      {"TIT2", "\x09", 0},                                   // an unknown encoding
  };
  for (const auto& r : rows) EXPECT_EQ(TrailingTerminator(r.id, r.data), r.want) << r.id << " " << r.data.size();
}

// ---- the frame walker -------------------------------------------------------

struct Walked {
  // What a walk found, copied out of the tag so that tests can compare it after the file is gone.
  // The defaults stand for bytes that are not a tag.
  bool found = false, clean = false, plain = false, no_extended = false;
  // A space follows every ID, the last one included, which is why the expected strings end in a
  // space and a 2.2 name padded with a space shows two.
  std::string ids, damage;
};

// Writes the bytes to a temporary file and reads a tag at offset 0. The directory and the file
// live only for this call, so everything the caller needs is copied into the result.
Walked WalkOf(const std::string& bytes) {
  TempDir dir;
  RandomAccessFile file(dir.Write("a.mp3", bytes));
  Walked w;
  std::optional<id3v2::Tag> t = ReadTag(file, 0);
  if (!t) return w;
  w.found = true;
  w.clean = t->clean;
  w.plain = t->plain_sizes;
  w.no_extended = t->no_extended;
  w.damage = t->damage;
  for (const FrameRef& f : t->frames) w.ids += std::string(f.Id()) + " ";
  return w;
}

TEST(Walker, TagsAsTheyComeAndTheirDamage) {
  // Builds a 2.4 frame whose size is an ordinary big-endian integer, where the format asks for
  // seven bits a byte. Up to 127 the two are the same bytes; 200 is 00 00 00 C8, and C8 has the
  // high bit that a syncsafe byte may not have.
  auto plain = [](std::string_view id, std::string_view body) {
    return std::string(id) + Be32(static_cast<std::uint32_t>(body.size())) + std::string(2, '\0') + std::string(body);
  };
  const std::string t1 = Text(4, "TIT2", "T"), t2 = Text(4, "TPE1", "A");
  // The extended header's size is counted differently in the two versions. In 2.3 it leaves out
  // its own four bytes, so 6 means 10 bytes in all; in 2.4 it includes them, so 6 is the whole
  // header. Read by the other rule, the walk would start four bytes off and find no frame.
  const struct {
    const char* what;
    std::string bytes;
    bool clean;
    std::string ids;
    // Part of the message expected for a damaged tag, matched as a substring; left empty for the
    // clean rows, where the message is not checked. Frames found before the damage must still be
    // listed.
    std::string damage = {};
  } rows[] = {
      {"2.4, padding", Tag(4, t1 + t2, 10), true, "TIT2 TPE1 "},
      {"2.4, no padding", Tag(4, t1 + t2), true, "TIT2 TPE1 "},
      {"2.2", Tag(2, Text(2, "TT2", "T") + Text(2, "TP1", "A"), 6), true, "TT2 TP1 "},
      {"2.3 with a 2.2 name padded with a space", Tag(3, Text(3, "COM ", "x")), true, "COM  "},
      {"a zero-size frame", Tag(4, Frame(4, "TIT2", "") + t2), true, "TIT2 TPE1 "},
      {"garbage", Tag(4, t1 + "tpe1" + std::string(6, '\0')), false, "TIT2 ", "no frame"},
      {"garbage of any bytes", Tag(4, t1 + "\xFF\x01T2" + std::string(6, '\0')), false, "TIT2 ", "\\xFF\\x01T2"},
      {"a frame beyond the tag", Tag(4, t1 + "TPE1" + Syncsafe(99) + std::string(3, '\0')), false, "TIT2 ", "runs past"},
      {"a header cut short", Tag(4, t1 + "TP"), false, "TIT2 ", "cut short"},
      {"the tag longer than the file", "ID3" + std::string("\4\0\0", 3) + Syncsafe(100000) + t1, false, "TIT2 ",
       "longer than the file"},
      {"2.2 compressed", Tag(2, Text(2, "TT2", "T"), 0, '\x40'), false, "", "compressed"},
      {"2.3 extended header", Tag(3, Be32(6) + std::string(6, '\0') + Text(3, "TIT2", "T"), 0, '\x40'), true, "TIT2 "},
      {"2.4 extended header", Tag(4, Syncsafe(6) + std::string("\1\0", 2) + t1, 0, '\x40'), true, "TIT2 "},
      {"2.4 extended header, size not syncsafe", Tag(4, std::string("\0\0\0\x86", 4) + "\1\0" + t1, 0, '\x40'), false, "",
       "extended header"},
      {"2.3 extended header too small", Tag(3, Be32(1) + t1, 0, '\x40'), false, "", "extended header"},
      {"extended header longer than the tag", Tag(3, Be32(900) + std::string(6, '\0'), 0, '\x40'), false, "", "longer than the tag"},
      {"extended header cut short", Tag(4, std::string("\0\0", 2), 0, '\x40'), false, "", "extended header"},
      {"plain-integer sizes", Tag(4, plain("TIT2", "\3T") + plain("APIC", std::string(200, 'p')) + plain("TPE1", "\3A")), true,
       "TIT2 APIC TPE1 "},
      {"plain sizes that walk further, not to the end", Tag(4, t1 + plain("APIC", std::string(200, 'p')) + "junk"), false,
       "TIT2 APIC ", "cut short"},
      {"sizes not syncsafe, and plain ones no better", Tag(4, t1 + "APIC" + std::string("\0\0\0\xFF\0\0", 6) + "zz"), false,
       "TIT2 ", "not syncsafe"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Audio follows the tag, so a walker that ran past the tag's end would meet bytes that are
    // neither frames nor padding.
    Walked w = WalkOf(r.bytes + Frames(3));
    ASSERT_TRUE(w.found);
    EXPECT_EQ(w.clean, r.clean) << w.damage;
    EXPECT_EQ(w.ids, r.ids);
    if (!r.damage.empty()) {
      EXPECT_NE(w.damage.find(r.damage), std::string::npos) << w.damage;
    }
  }
  // The size bytes 00 00 01 00 are legal both ways: 128 as syncsafe, 256 as a plain integer. Only
  // the walk can tell: 128 lands among the p's, where no frame starts, while 256 lands exactly on
  // the end of the tag, so plain sizes win.
  EXPECT_TRUE(WalkOf(Tag(4, Frame(4, "TIT2", "\3T") + std::string("APIC\0\0\1\0\0\0", 10) + std::string(256, 'p'))).plain);
  // The header's flag promises an extended header, but the first frame stands right where it would
  // be. The walker takes the frames as they are and notes that the flag was untrue.
  EXPECT_TRUE(WalkOf(Tag(4, t1, 10, '\x40')).no_extended);
  // Not a tag at all.
  for (std::string id : {"T T2", "1ABC", "TIT", "TI"}) EXPECT_EQ(IsFrameId(id), id == std::string("TIT")) << id;
  // These headers fail on a major version of 1 or 5, a revision of FF, a size byte with its high
  // bit set, a header cut to its first three bytes, and a different marker. Each must give no tag
  // at all, not a damaged one.
  for (std::string not_tag : {std::string("ID3\1\0\0\0\0\0\0", 10), std::string("ID3\5\0\0\0\0\0\0", 10), std::string("ID3\4\xFF\0\0\0\0\0", 10),
                              std::string("ID3\4\0\0\x80\0\0\0", 10), std::string("ID3", 3), std::string("TAG")})
    EXPECT_FALSE(WalkOf(not_tag + Frames(2)).found);
}

// A tag unsynchronised as a whole, read through pieces whose edges fall
// between 0xFF and its zero byte.
TEST(Walker, UnsynchronisedTagsAcrossPieceEdges) {
  TempDir dir;
  // The large gaps shift the picture's FF E0 by one byte at a time around 64 KiB, so that the pair
  // and the zero put between them fall on either side of an edge; 100 keeps all of it well within
  // one piece.
  for (std::size_t gap : {65535u, 65536u, 65534u, 100u}) {
    SCOPED_TRACE(gap);
    // The picture also ends in FF, so the walker must get the byte after it right too: there the
    // next frame's name follows, not an inserted zero.
    std::string picture = std::string(gap, 'p') + "\xFF\xE0" + std::string(300, 'q') + "\xFF";
    std::string frames = Text(3, "TIT2", "T\xFF") + Frame(3, "APIC", picture) + Text(3, "TPE1", "A");
    std::string stored = mpeg_fixtures::Unsynchronised(frames);
    // The 80 in the flags marks the whole tag as unsynchronised. The header's size counts the
    // bytes as stored, inserted zeros included, plus 4 of padding, while the sizes in the frames
    // were set before the zeros went in. The walker has to keep both counts.
    std::string tag = "ID3" + std::string("\3\0\x80", 3) + Syncsafe(static_cast<std::uint32_t>(stored.size() + 4)) + stored +
                      std::string(4, '\0');
    RandomAccessFile file(dir.Write("a.mp3", tag + Frames(2)));
    std::optional<id3v2::Tag> t = ReadTag(file, 0);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->clean) << t->damage;
    ASSERT_EQ(t->frames.size(), 3u);
    EXPECT_EQ(StoredBody(file, *t, t->frames[1]), picture);
    // The offset and the length count bytes after the inserted zeros are taken out, the same
    // measure as the frame's size.
    EXPECT_EQ(StoredBody(file, *t, t->frames[1], 2, 5), picture.substr(2, 5));
    EXPECT_EQ(StoredBody(file, *t, t->frames[0]), std::string("\0T\xFF", 3));
    // The frame after the picture is the real test of the walk: if one inserted zero were counted
    // wrongly, its header would be sought a byte off.
    EXPECT_EQ(*FrameData(file, *t, t->frames[2], 100), std::string("\0A", 2));
    TagFields f = ReadFields(file, *t, EightBit::kLatin1);
    EXPECT_EQ(*f[Field::kArtist], "A");
  }
}

// ---- frame data behind the flags -------------------------------------------

TEST(FrameData, TheFlagsAdditionsAndTransformations) {
  TempDir dir;
  const std::string hello = "\3Hello";
  // The second flag byte holds the format flags, with different bits in each version. In 2.4, 40
  // is a group byte, 08 compression, 04 encryption, 02 unsynchronisation and 01 a length
  // indicator, so 4B is all but encryption. In 2.3, 80 is compression, 40 encryption and 20 a
  // group byte. The additions stand before the data, the group byte ahead of the length, and must
  // be stripped in that order. No value is wanted where the data cannot be recovered.
  const struct {
    const char* what;
    int major;
    std::string flags, body;
    std::optional<std::string> want;
    // Flags for the tag's header. With 80 there, a 2.4 frame is unsynchronised even though its own
    // flag is clear.
    char tag_flags = 0;
  } rows[] = {
      {"2.4 grouped", 4, std::string("\0\x40", 2), "\x07" + hello, hello},
      {"2.4 encrypted", 4, std::string("\0\x04", 2), "\x01" + hello, std::nullopt},
      {"2.4 length indicator", 4, std::string("\0\x01", 2), Syncsafe(6) + hello, hello},
      {"2.4 unsynchronised", 4, std::string("\0\x02", 2), std::string("\3A\xFF\0B", 5), std::string("\3A\xFF" "B", 4)},
      {"2.4 unsynchronised by the tag", 4, std::string("\0\0", 2), std::string("\3A\xFF\0B", 5), std::string("\3A\xFF" "B", 4),
       '\x80'},
      {"2.4 compressed", 4, std::string("\0\x09", 2), Syncsafe(6) + Compressed(hello), hello},
      {"2.4 compressed, all flags", 4, std::string("\0\x4B", 2), "\x07" + Syncsafe(6) + Compressed(hello), hello},
      {"2.4 compressed, not zlib", 4, std::string("\0\x09", 2), Syncsafe(6) + "not zlib data", std::nullopt},
      {"2.4 compressed, cut short", 4, std::string("\0\x09", 2), Syncsafe(6) + Compressed(std::string(400, 'x')).substr(0, 12),
       std::string(400, 'x').substr(0, 0)},
      {"2.4 length indicator and nothing else", 4, std::string("\0\x01", 2), "\0\0", std::nullopt},
      {"2.4 compressed, only the stream's header", 4, std::string("\0\x09", 2), Syncsafe(6) + "\x78\x9C", std::nullopt},
      {"2.3 compressed", 3, std::string("\0\x80", 2), Be32(6) + Compressed(hello), hello},
      {"2.3 encrypted", 3, std::string("\0\x40", 2), "\x01" + hello, std::nullopt},
      {"2.3 grouped", 3, std::string("\0\x20", 2), "\x07" + hello, hello},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string tag = Tag(r.major, Frame(r.major, "TIT2", r.body, r.flags), 0, r.tag_flags);
    RandomAccessFile file(dir.Write("a.mp3", tag + Frames(2)));
    std::optional<id3v2::Tag> t = ReadTag(file, 0);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->frames.size(), 1u);
    std::optional<std::string> data = FrameData(file, *t, t->frames[0], 100);
    // How much comes out of a stream cut at 12 bytes is up to the inflater, so this row asks only
    // that there is a result and that it is no longer than the original 400 bytes.
    if (std::string(r.what) == "2.4 compressed, cut short") {
      ASSERT_TRUE(data);  // what the cut stream holds
      EXPECT_LE(data->size(), 400u);
      continue;
    }
    EXPECT_EQ(data, r.want);
  }
  // Read only as far as asked.
  {
    RandomAccessFile file(dir.Write("c.mp3", Tag(4, Text(4, "TIT2", "A long title")) + Frames(2)));
    std::optional<id3v2::Tag> t = ReadTag(file, 0);
    // The limit counts bytes of frame data, so the encoding byte is one of the three and two
    // characters of text remain.
    EXPECT_EQ(*FrameData(file, *t, t->frames[0], 3), "\3A ");
  }
  // Inflated only as far as asked.
  std::string bomb = Frame(4, "TIT2", Syncsafe(4000000) + Compressed(std::string(4000000, '\3')), std::string("\0\x09", 2));
  RandomAccessFile file(dir.Write("b.mp3", Tag(4, bomb) + Frames(2)));
  std::optional<id3v2::Tag> t = ReadTag(file, 0);
  // The limit bounds what comes out of the inflater, not what is read from the file: four million
  // bytes are on offer and exactly 1000 are produced.
  EXPECT_EQ(FrameData(file, *t, t->frames[0], 1000)->size(), 1000u);
}

// ---- the field table ----------------------------------------------------------

TEST(Fields, WhichFrameEachFieldComesFrom) {
  TempDir dir;
  // Every call writes the same file name again; the file of the call before is closed by then,
  // since it lives only inside the lambda.
  auto fields = [&](const std::string& tag) {
    RandomAccessFile file(dir.Write("a.mp3", tag + Frames(2)));
    std::optional<id3v2::Tag> t = ReadTag(file, 0);
    return ReadFields(file, *t, EightBit::kAuto);
  };
  // The year: the version's own frame first, then the other, the first
  // value that starts with four digits.
  EXPECT_EQ(*fields(Tag(3, Text(3, "TDRC", "2001") + Text(3, "TYER", "1999")))[Field::kYear], "1999");
  // In 2.4 TDRC wins although TYER comes first in the tag, and only the four digits that start its
  // value are kept.
  EXPECT_EQ(*fields(Tag(4, Text(4, "TYER", "1999") + Text(4, "TDRC", "2001-02")))[Field::kYear], "2001");
  EXPECT_EQ(*fields(Tag(4, Text(4, "TDRC", "unknown") + Text(4, "TYER", "1999")))[Field::kYear], "1999");
  EXPECT_EQ(*fields(Tag(4, Text(4, "TDRC", std::string("x\0" "2002", 6))))[Field::kYear], "2002");
  EXPECT_FALSE(fields(Tag(4, Text(4, "TDRC", "soon")))[Field::kYear]);
  EXPECT_FALSE(fields(Tag(4, Text(4, "TDRC", "19x8")))[Field::kYear]);
  EXPECT_EQ(*fields(Tag(4, Text(4, "TDRC", std::string("1999\0" "2000", 9))))[Field::kYear], "1999");
  // Several frames of a kind and several values; genres resolved.
  EXPECT_EQ(*fields(Tag(4, Text(4, "TPE1", std::string("A\0B", 3)) + Text(4, "TPE1", "C")))[Field::kArtist], "A; B; C");
  // A number in parentheses is looked up in the genre list, where 17 is Rock, while a plain name
  // passes as it is. Both values then join with a semicolon.
  EXPECT_EQ(*fields(Tag(4, Text(4, "TCON", std::string("(17)\0" "Jazz", 9))))[Field::kGenre], "Rock; Jazz");
  // The track: the first value of the first track frame that has one.
  EXPECT_EQ(*fields(Tag(4, Frame(4, "TRCK", "\3") + Text(4, "TRCK", "4/9")))[Field::kTrack], "4/9");
  // A track frame without a value gives an empty track, not a missing one. The year differs: with
  // no usable value the field is absent.
  EXPECT_EQ(*fields(Tag(4, Frame(4, "TRCK", "\3")))[Field::kTrack], "");
  // An encrypted or unreadable frame gives nothing; the next one does.
  EXPECT_EQ(*fields(Tag(4, Frame(4, "TIT2", "\1secret", std::string("\0\x04", 2)) + Text(4, "TIT2", "Open")))[Field::kTitle], "Open");
  EXPECT_EQ(*fields(Tag(4, Frame(4, "TIT2", "\x09junk") + Text(4, "TIT2", "Open")))[Field::kTitle], "Open");
  // Comments: the plain one, else the first not a player's data.
  TagFields c = fields(Tag(4, Frame(4, "COMM", std::string("\3eng" "iTunSMPB\0x", 14)) +
                                  Frame(4, "COMM", std::string("\3eng" "Foo\0mine", 12))));
  EXPECT_EQ(*c[Field::kComment], "mine");
  // The list of comment frames leaves out the player's own data: two COMM frames are in this tag
  // and one is counted. In the next case the encrypted frame is left out in the same way, two of
  // three.
  EXPECT_EQ(c.comment.frames.size(), 1u);
  // Of two plain comments the first; an encrypted one is no comment; one
  // with no text is an empty comment.
  c = fields(Tag(4, Frame(4, "COMM", std::string("\3eng\0first", 10)) + Frame(4, "COMM", std::string("\3eng\0second", 11)) +
                        Frame(4, "COMM", "\1xxx", std::string("\0\x04", 2))));
  EXPECT_EQ(*c[Field::kComment], "first");
  EXPECT_EQ(c.comment.frames.size(), 2u);
  EXPECT_EQ(*fields(Tag(4, Frame(4, "COMM", std::string("\3eng\0", 5))))[Field::kComment], "");
  // Values of a kind stop once they fill a value.
  std::string many;
  // A hundred values of 100 bytes, with two-byte separators between them, make 10,198 bytes. The
  // check below needs that to be no less than kMaxValue, so raising the limit beyond it means
  // adding frames here.
  for (int i = 0; i < 100; ++i) many += Text(4, "TPE1", std::string(100, 'a'));
  EXPECT_EQ(fields(Tag(4, many))[Field::kArtist]->size(), kMaxValue);
  // A reference that cannot be resolved stays as written, parentheses included, so no text of the
  // user's is dropped: an unknown number, a number with a letter in it and, below, a parenthesis
  // never closed.
  EXPECT_EQ(ResolveGenre("(999)"), "(999)");
  EXPECT_EQ(ResolveGenre("(1x)"), "(1x)");
  EXPECT_EQ(ResolveGenre("(CR)(RX)"), "Cover; Remix");
  // A doubled parenthesis stands for a literal one, so after the reference 17 comes the text (x).
  // That text refines the reference and takes its place, so Rock does not appear.
  EXPECT_EQ(ResolveGenre("(17)((x)"), "(x)");
  EXPECT_EQ(ResolveGenre("(17"), "(17");
  EXPECT_EQ(GenreName(-1), "");
  EXPECT_EQ(GenreName(500), "");
  EXPECT_EQ(FieldFrames(Field::kYear, 2)[0], "TYE");
}

// ---- version conversion ---------------------------------------------------------

struct Converted {
  // IDs of the frames that have no equivalent in the version asked for, in the order reported.
  std::vector<std::string> lost;
  std::string ids;
  // The version the tag ended up in, which is lower than the one asked for when a frame would be
  // lost on the way.
  int major = 0;
};

// Runs the conversion as an edit does: read the tag, carry its frames into an outgoing tag, then
// upgrade that in place. Upgrade also gets the file and the tag it came from. The bytes given must
// hold a tag that ReadTag finds.
Converted Convert(const std::string& tag, int to) {
  TempDir dir;
  RandomAccessFile file(dir.Write("a.mp3", tag + Frames(2)));
  std::optional<id3v2::Tag> t = ReadTag(file, 0);
  OutTag out = Carry(*t);
  Converted c;
  c.lost = Upgrade(file, *t, out, to);
  c.major = out.major;
  for (const OutFrame& f : out.frames) c.ids += f.id + " ";
  return c;
}

TEST(Convert, EveryFrameWithAnEquivalentAndNoneInSilence) {
  const std::string t22 = Text(2, "TT2", "T");
  // The rule behind the rows is that a conversion stops at the last version that can hold every
  // frame, and names the frames that stopped it. An unknown 2.2 frame keeps the tag at 2.2; RVA
  // becomes RVAD in 2.3 but has no 2.4 form, so that tag stops at 2.3. The 2.3 year, day and time
  // merge into one TDRC, each needing the one before it: a time without a day, or a day without a
  // year, cannot be expressed and keeps the tag at 2.3 with its frames as they were.
  const struct {
    const char* what;
    std::string tag;
    int to;
    std::string ids;
    std::string lost;
    int major;
  } rows[] = {
      {"2.2 to 2.4", Tag(2, t22 + Text(2, "TCP", "1") + Text(2, "TOR", "1970") + Frame(2, "IPL", std::string("\0a\0b", 4))), 4,
       "TIT2 TCMP TDOR TIPL ", "", 4},
      {"2.2 link to a known frame", Tag(2, t22 + Frame(2, "LNK", "TT2http://x")), 4, "TIT2 LINK ", "", 4},
      {"2.2 link to an unknown frame", Tag(2, t22 + Frame(2, "LNK", "ZZZhttp://x")), 4, "TT2 LNK ", "LNK", 2},
      {"2.2 unknown frame", Tag(2, t22 + Frame(2, "XYZ", "data")), 4, "TT2 XYZ ", "XYZ", 2},
      {"2.2 picture cut short", Tag(2, t22 + Frame(2, "PIC", std::string("\0JP", 3))), 4, "TT2 PIC ", "PIC", 2},
      {"2.2 to 2.3 only", Tag(2, t22 + Frame(2, "RVA", "\3\x10" "ab")), 4, "TIT2 RVAD ", "RVAD", 3},
      {"2.3 dates", Tag(3, Text(3, "TYER", "1988") + Text(3, "TDAT", "0105") + Text(3, "TIME", "1230")), 4, "TDRC ", "", 4},
      {"2.3 year and an empty day", Tag(3, Text(3, "TYER", "1988") + Text(3, "TDAT", "")), 4, "TDRC ", "", 4},
      {"2.3 day without a year", Tag(3, Text(3, "TDAT", "0105")), 4, "TDAT ", "TDAT", 3},
      {"2.3 time without a day", Tag(3, Text(3, "TYER", "1988") + Text(3, "TIME", "1230")), 4, "TYER TIME ", "TIME", 3},
      {"2.3 a year that is no year", Tag(3, Text(3, "TYER", "88")), 4, "TYER ", "TYER", 3},
      {"2.3 TDRC with the same year", Tag(3, Text(3, "TYER", "1988") + Text(3, "TDRC", "1988-05-01")), 4, "TDRC ", "", 4},
      {"2.3 TDRC with another year", Tag(3, Text(3, "TYER", "1988") + Text(3, "TDRC", "1990")), 4, "TYER TDRC ", "TYER", 3},
      {"2.3 encrypted and grouped", Tag(3, Frame(3, "TIT2", std::string("\x05\x07\0T", 4), std::string("\xE0\x60", 2))), 4, "TIT2 ", "", 4},
      {"2.3 compressed, its size cut short", Tag(3, Frame(3, "TIT2", "\0\0", std::string("\0\x80", 2))), 4, "TIT2 ", "TIT2", 3},
      {"nothing to do", Tag(4, Text(4, "TIT2", "T")), 4, "TIT2 ", "", 4},
      {"2.2 to 2.3 asked", Tag(2, t22 + Frame(2, "RVA", "\3\x10" "ab")), 3, "TIT2 RVAD ", "", 3},
      {"2.2 pictures' formats", Tag(2, Frame(2, "PIC", std::string("\0PNG\3\0p", 7)) +
                                       Frame(2, "PIC", std::string("\0gi\0\3\0g", 7)) + Frame(2, "PIC", std::string("\0JPG", 4))), 4, "APIC APIC APIC ", "", 4},
      {"2.3 a day that is no day", Tag(3, Text(3, "TYER", "1988") + Text(3, "TDAT", "01a5")), 4, "TYER TDAT ", "TDAT", 3},
      {"2.3 a time that is no time", Tag(3, Text(3, "TYER", "1988") + Text(3, "TDAT", "0105") + Text(3, "TIME", "12h")), 4,
       "TYER TDAT TIME ", "TIME", 3},
      {"2.3 a year frame with no text", Tag(3, Frame(3, "TYER", std::string("\0", 1)) + Text(3, "TIT2", "T")), 4, "TIT2 ", "", 4},
      {"2.3 a compressed year", Tag(3, Frame(3, "TYER", Be32(5) + Compressed(std::string("\0" "1988", 5)), std::string("\0\x80", 2))),
       4, "TDRC ", "", 4},
      {"2.3 grouped only", Tag(3, Frame(3, "TIT2", "\x07\0T", std::string("\0\x20", 2))), 4, "TIT2 ", "", 4},
      {"2.3 a long text frame keeps its end", Tag(3, Frame(3, "TXXX", std::string("\0d\0", 3) + std::string(70000, 'v') + '\0')),
       4, "TXXX ", "", 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Converted c = Convert(r.tag, r.to);
    // Joined with commas, so a frame reported twice or an unexpected extra one fails the
    // comparison.
    std::string lost;
    for (const std::string& id : c.lost) lost += (lost.empty() ? "" : ",") + id;
    EXPECT_EQ(lost, r.lost);
    EXPECT_EQ(c.major, r.major);
    // Names are compared where nothing was lost or the tag ended at 2.3; for a tag that stays at
    // 2.2 the lost frames and the version are what counts.
    if (r.lost.empty() || r.major == 3) {
      EXPECT_EQ(c.ids, r.ids);
    }
  }
}

TEST(Bytes, UnsynchronisationBothWays) {
  // Plain bytes and their stored form. A zero goes in after FF when the next byte is E0 or above,
  // when it is zero, and when FF is the last byte. The zero case is what makes the way back exact:
  // without it, a real FF 00 would lose its zero on reading. FF before an A needs nothing.
  const std::pair<std::string, std::string> rows[] = {
      {"\xFF\xE0", std::string("\xFF\0\xE0", 3)}, {std::string("\xFF\0", 2), std::string("\xFF\0\0", 3)},
      {"\xFF", std::string("\xFF\0", 2)},         {"\xFF" "A", "\xFF" "A"},
      {"plain", "plain"},
  };
  for (const auto& [plain, stored] : rows) {
    EXPECT_EQ(Unsynchronise(plain), stored);
    EXPECT_EQ(Resync(stored), plain);
  }
  std::string out;
  // Three bytes is the width of a frame's size in 2.2, the most significant byte first.
  PutBigEndian(out, 0x010203, 3);
  EXPECT_EQ(out, "\1\2\3");
}

}  // namespace
}  // namespace audio::id3v2
