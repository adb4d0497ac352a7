// The reader and the writer over one model of the tag, on tags as real
// taggers write them, damaged and odd ones among them: a value read and
// written back changes nothing, a field written is read back, and every
// frame the write did not change keeps its bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "audio/core/random_access.h"
#include "mpeg/fixtures.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/frames.h"
#include "audio/id3v2/tag.h"
#include "audio/read_info.h"
#include "audio/write_info.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using mpeg_fixtures::Be32;
using mpeg_fixtures::Compressed;
using mpeg_fixtures::Frame;
using mpeg_fixtures::Frames;
using mpeg_fixtures::Syncsafe;
using mpeg_fixtures::Tag;
using mpeg_fixtures::TagBlock;
using mpeg_fixtures::Text;
using mpeg_fixtures::Unsynchronised;
using testing_support::ReadFile;
using testing_support::TempDir;

std::map<std::string, std::string> Info(const std::string& path, id3v2::EightBit how = id3v2::EightBit::kAuto) {
  std::map<std::string, std::string> out;
  FileInfo info = ReadFileInfo(path, how);
  for (const auto& [k, v] : info.values) out[std::string(k)] = v;
  out["result"] = std::to_string(info.status) + " " + info.reason;
  return out;
}

// What a script that reads a file into a stem would write back.
FieldValues AsRead(const std::string& path) {
  auto info = Info(path);
  FieldValues v;
  for (std::size_t i = 0; i < kNamedCount; ++i) v[i] = info[std::string(kNamedNames[i])];
  return v;
}

FieldValues One(Named field, std::string value) {
  FieldValues v;
  v[static_cast<std::size_t>(field)] = std::move(value);
  return v;
}

struct timespec Mtime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}


std::string Picture(int major, std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 131 + 7);  // 0xFF 0xE? pairs too
  return Frame(major, "APIC", std::string("\0image/jpeg\0\3\0", 14) + data);
}

std::string Utf16(std::u16string_view s, bool bom = true) {
  return (bom ? std::string("\xFF\xFE", 2) : std::string()) + mpeg_fixtures::Utf16Le(s);
}


struct Fixture {
  const char* name;
  std::string tag;                  // what precedes the audio
  std::vector<std::string> frames;  // frames (as stored) that a write of another field keeps byte for byte
  Named field;                      // the field written
  std::string value;
  std::string v1 = {};              // an ID3v1 block ending the file
};

std::vector<Fixture> Fixtures() {
  const std::string apic3 = Picture(3, 3000), apic4 = Picture(4, 3000);
  const std::string priv = Frame(4, "PRIV", std::string("owner\0data\xFF\xE0", 12));
  const std::string txxx4 = Frame(4, "TXXX", std::string("\3REPLAYGAIN_TRACK_GAIN\0-6.20 dB", 31));
  const std::string comm_long = Frame(4, "COMM", std::string("\3eng\0", 5) + std::string(5000, 'c'));
  std::vector<Fixture> rows;

  // 2.4 as the script met it: several artists, a full date, a padded
  // track, a genre reference with its text, a long comment.
  std::string v24 = Text(4, "TIT2", "Old") + Text(4, "TPE1", std::string("A\0B", 3)) + Text(4, "TDRC", "1988-05-01") +
                    Text(4, "TRCK", "05/12") + Text(4, "TCON", "(17)Rock & Roll") + comm_long + apic4 + priv + txxx4;
  rows.push_back({"2.4", Tag(4, v24, 300),
                  {Text(4, "TPE1", std::string("A\0B", 3)), Text(4, "TDRC", "1988-05-01"), Text(4, "TRCK", "05/12"),
                   Text(4, "TCON", "(17)Rock & Roll"), comm_long, apic4, priv, txxx4},
                  Named::kTitle, "Новое"});

  // 2.3 with Latin-1 and UTF-16 frames, a year in three frames, a picture.
  std::string t23 = Text(3, "TIT2", "Old") + Frame(3, "TPE1", "\1" + Utf16(u"Кино")) + Text(3, "TYER", "1988") +
                    Text(3, "TDAT", "0105") + Text(3, "TRCK", "3") + Frame(3, "COMM", std::string("\0rus\0note", 9)) + apic3 +
                    Frame(3, "PRIV", std::string("me\0x", 4));
  rows.push_back({"2.3", Tag(3, t23, 100),
                  {Frame(3, "TPE1", "\1" + Utf16(u"Кино")), Text(3, "TDAT", "0105"), Frame(3, "COMM", std::string("\0rus\0note", 9)),
                   apic3, Frame(3, "PRIV", std::string("me\0x", 4))},
                  Named::kAlbum, "Группа крови"});

  // 2.3 unsynchronised as a whole: its frames are kept as stored, 0xFF 0x00
  // pairs and all, and the new one is unsynchronised too.
  std::string u23 = Text(3, "TIT2", "Old") + apic3 + Text(3, "TPE1", "\xFF\xFF Band");
  std::string unsynced = Unsynchronised(u23);
  rows.push_back({"2.3 unsynchronised",
                  "ID3" + std::string("\3\0\x80", 3) + Syncsafe(static_cast<std::uint32_t>(unsynced.size() + 50)) + unsynced +
                      std::string(50, '\0'),
                  {Unsynchronised(apic3), Unsynchronised(Text(3, "TPE1", "\xFF\xFF Band"))},
                  Named::kTitle, "Ÿ new ÿ"});

  // 2.4 with its own unsynchronisation flag on the tag.
  std::string u24 = Text(4, "TIT2", "Old") + Frame(4, "TPE1", Unsynchronised(std::string("\0A\xFF\xE1" "B", 5)));
  rows.push_back({"2.4 unsynchronised", Tag(4, u24, 64, '\x80'), {Frame(4, "TPE1", Unsynchronised(std::string("\0A\xFF\xE1" "B", 5)))}, Named::kAlbum,
                  "Album"});

  // A footer: the tag is written anew (2.4 allows no padding beside one).
  std::string f24 = Text(4, "TIT2", "Old") + Text(4, "TPE1", "Band");
  std::string size = Syncsafe(static_cast<std::uint32_t>(f24.size()));
  rows.push_back({"2.4 with a footer", "ID3" + std::string("\4\0\x10", 3) + size + f24 + "3DI" + std::string("\4\0\x10", 3) + size,
                  {Text(4, "TPE1", "Band")}, Named::kTitle, "New"});

  // Frame sizes as plain integers (a widely used player wrote them so).
  std::string big_picture = std::string("\0image/png\0\3\0", 13) + std::string(36074 - 13, 'p');
  auto plain = [](std::string_view id, std::string_view body) { return std::string(id) + Be32(static_cast<std::uint32_t>(body.size())) + std::string("\0\0", 2) + std::string(body); };
  std::string itunes = plain("TIT2", "\3Old") + plain("APIC", big_picture) + plain("TPE1", "\3Artist") + plain("TALB", "\3Album");
  rows.push_back({"2.4 with plain integer sizes", Tag(4, itunes, 200),
                  {plain("APIC", big_picture), plain("TPE1", "\3Artist"), plain("TALB", "\3Album")}, Named::kTitle, "New"});
  // Plain sizes that are valid syncsafe numbers too (300 is 00 00 01 2C): the
  // reader takes them plain here because the syncsafe reading runs into the
  // data, but a new tag of them could read either way. They are written
  // syncsafe, the frames' data unchanged.
  std::string data300 = std::string("me\0", 3) + std::string(297, 'q');
  std::string both_ways = plain("TIT2", "\3Old") + plain("PRIV", data300) + plain("TPE1", "\3Artist");
  rows.push_back({"2.4 with plain sizes that read both ways", Tag(4, both_ways, 200),
                  {Frame(4, "PRIV", data300), Frame(4, "TPE1", "\3Artist")}, Named::kTitle, "New"});

  // The extended-header flag set and no extended header.
  rows.push_back({"a false extended-header flag", Tag(4, Text(4, "TIT2", "Old") + Text(4, "TPE1", "Band"), 100, '\x40'),
                  {Text(4, "TPE1", "Band")}, Named::kTitle, "New"});

  // A real extended header: left out, every frame kept.
  std::string ext = Be32(6) + std::string("\0\0", 2) + Be32(100);
  rows.push_back({"2.3 with an extended header", Tag(3, ext + Text(3, "TIT2", "Old") + Text(3, "TPE1", "Band"), 100, '\x40'),
                  {Text(3, "TPE1", "Band")}, Named::kTitle, "New"});

  // A UTF-16 comment without a byte-order mark, and an empty description.
  std::string nobom = Frame(3, "COMM", std::string("\1eng\0\0", 6) + Utf16(u"Old note", false));
  rows.push_back({"UTF-16 comment without BOM", Tag(3, Text(3, "TIT2", "T") + nobom, 50), {Text(3, "TIT2", "T")},
                  Named::kComment, "New note"});

  // Several comments: a player's data first, one with a description, the
  // plain one in Russian last.
  std::string norm = Frame(4, "COMM", std::string("\0eng" "iTunNORM\0 00000A2C 00000A2C", 30));
  std::string described = Frame(4, "COMM", std::string("\3eng" "Foo\0described", 17));
  std::string plain_rus = Frame(4, "COMM", std::string("\3rus\0", 5) + "старый");
  rows.push_back({"several comments", Tag(4, Text(4, "TIT2", "T") + norm + described + plain_rus, 100),
                  {Text(4, "TIT2", "T"), norm, described}, Named::kComment, "новый"});

  // A 2.3 tag holding a 2.4 date and no TYER.
  rows.push_back({"TDRC in 2.3", Tag(3, Text(3, "TIT2", "T") + Text(3, "TDRC", "2001-02-03"), 50), {Text(3, "TIT2", "T")},
                  Named::kYear, "2005"});

  // A track with a data length indicator: setting TRACKS keeps the track.
  std::string dli = Frame(4, "TRCK", Syncsafe(4) + "\0" "7/9", std::string("\0\x01", 2));
  rows.push_back({"TRCK with a data length indicator", Tag(4, Text(4, "TIT2", "T") + dli, 50), {Text(4, "TIT2", "T")},
                  Named::kTracks, "10"});

  // A compressed frame is carried as it is.
  std::string packed = Frame(4, "TIT3", Syncsafe(6) + Compressed("\3Hello"), std::string("\0\x09", 2));
  rows.push_back({"a compressed frame", Tag(4, Text(4, "TIT2", "T") + packed, 50), {packed}, Named::kTitle, "New"});

  // Two tags, the second with a large picture: both kept, the audio found.
  std::string second = Tag(3, Text(3, "TIT2", "Second") + Picture(3, 100000), 10);
  rows.push_back({"two tags", Tag(4, Text(4, "TIT2", "First") + Text(4, "TPE1", "Band"), 30) + second,
                  {Text(4, "TPE1", "Band"), second}, Named::kTitle, "New"});

  // No ID3v2 tag, an ID3v1 one.
  std::string v11 = TagBlock("v1 title", "v1 artist", "v1 album", "1999", "v1 note", 17);
  v11[125] = '\0';
  v11[126] = 4;
  rows.push_back({"ID3v1 only", "", {}, Named::kTitle, "New", v11});

  // 2.2, with frames iTunes wrote and a picture.
  std::string t22 = Text(2, "TT2", "Old") + Text(2, "TP1", "Band") + Text(2, "TYE", "1988") + Text(2, "TDA", "0105") +
                    Text(2, "TIM", "1230") + Text(2, "TCP", "1") + Text(2, "TS2", "Sort") +
                    Frame(2, "COM", std::string("\0eng\0note\0", 10)) + Frame(2, "PIC", std::string("\0JPG\3\0", 6) + "jpegdata") +
                    Frame(2, "SLT", std::string("\0eng\2\1\0", 7) + "words");
  rows.push_back({"2.2", Tag(2, t22, 40), {}, Named::kTitle, "New"});
  return rows;
}

TEST(Model, ReadAndWrittenBackChangesNothing) {
  TempDir dir;
  const std::string audio = Frames(20);
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::string path = dir.Write("a.mp3", f.tag + audio + f.v1);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), std::array<struct timespec, 2>{{{1, 0}, {1000, 5}}}.data(), 0), 0);
    WriteResult r = WriteFileInfo(path, AsRead(path), {});
    EXPECT_EQ(r.status, 0) << r.reason;
    EXPECT_TRUE(r.unchanged);
    EXPECT_EQ(ReadFile(path), f.tag + audio + f.v1);
    EXPECT_EQ(Mtime(path).tv_sec, 1000);
    EXPECT_EQ(Mtime(path).tv_nsec, 5);
  }
}

TEST(Model, OneFieldWrittenAndEveryOtherFrameKept) {
  TempDir dir;
  const std::string audio = Frames(20);
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::string path = dir.Write("a.mp3", f.tag + audio + f.v1);
    auto before = Info(path);
    WriteResult r = WriteFileInfo(path, One(f.field, f.value), {});
    ASSERT_EQ(r.status, 0) << r.reason;
    std::string now = ReadFile(path);
    auto after = Info(path);
    EXPECT_EQ(after[std::string(kNamedNames[static_cast<std::size_t>(f.field)])], f.value);
    for (std::size_t i = 0; i < kNamedCount; ++i) {
      if (i == static_cast<std::size_t>(f.field)) continue;
      // The year is the date's first part: a new year is a new date.
      if (f.field == Named::kYear && static_cast<Named>(i) == Named::kDate) continue;
      std::string name(kNamedNames[i]);
      EXPECT_EQ(after[name], before[name]) << name;
    }
    EXPECT_EQ(after["VALID"], "1");
    for (const std::string& frame : f.frames)
      EXPECT_NE(now.find(frame), std::string::npos) << "a frame lost or changed: " << frame.substr(0, 4);
    // The audio and the ID3v1 block, byte for byte, where they end the file.
    ASSERT_GE(now.size(), audio.size() + f.v1.size());
    EXPECT_TRUE(now.compare(now.size() - audio.size() - f.v1.size(), std::string::npos, audio + f.v1) == 0);
  }
}

// What each write above left for the independent readers of the oracle
// tests to check, and what the model itself must see in it.
TEST(Model, WrittenTagsAreWellFormed) {
  TempDir dir;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    std::string path = dir.Write("a.mp3", f.tag + Frames(20) + f.v1);
    ASSERT_EQ(WriteFileInfo(path, One(f.field, f.value), {}).status, 0);
    RandomAccessFile file(path);
    std::optional<id3v2::Tag> tag = id3v2::ReadTag(file, 0);
    ASSERT_TRUE(tag);
    EXPECT_TRUE(tag->clean) << tag->damage;
    EXPECT_FALSE(tag->plain_sizes && tag->header.major != 4);
    EXPECT_FALSE(tag->no_extended);  // a false flag is mended by a write
  }
}

TEST(Model, ConversionsKeepEveryFrameThatHasAnEquivalent) {
  TempDir dir;
  // 2.2 to 2.4: dates merged, iTunes frames renamed, the picture's format a
  // MIME type, a comment's trailing zero no second value.
  Fixture f22 = Fixtures().back();
  std::string path = dir.Write("a.mp3", f22.tag + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, One(Named::kTitle, "New"), {}).status, 0);
  std::string now = ReadFile(path);
  EXPECT_EQ(now[3], '\4');
  EXPECT_NE(now.find(Frame(4, "TDRC", std::string("\0" "1988-05-01T12:30", 17))), std::string::npos);
  EXPECT_NE(now.find(Frame(4, "COMM", std::string("\0eng\0note", 9))), std::string::npos);  // no trailing zero: no empty second value
  for (const char* id : {"TCMP", "TSO2", "SYLT", "APIC", "COMM", "TPE1"}) EXPECT_NE(now.find(id), std::string::npos) << id;
  EXPECT_NE(now.find(std::string("\0image/jpeg\0\3\0jpegdata", 22)), std::string::npos);
  EXPECT_EQ(now.find("TYER"), std::string::npos);
  auto info = Info(path);
  EXPECT_EQ(info["COMMENT"] + "|" + info["YEAR"] + "|" + info["ARTIST"], "note|1988|Band");

  // 2.3 to 2.4 on request: TORY, IPLS renamed; flags and the compressed
  // frame's additions in their 2.4 places, its data unchanged.
  std::string packed = Compressed("\0Hello");
  std::string c23 = Frame(3, "TIT3", Be32(6) + packed, std::string("\0\x80", 2));
  std::string t23 = Text(3, "TIT2", "T") + Text(3, "TORY", "1970") + Frame(3, "IPLS", std::string("\0producer\0Someone", 17)) +
                    Text(3, "TYER", "1988") + Text(3, "TDAT", "3112") + c23 + Frame(3, "TXXX", std::string("\0a\0b", 4), "\x40\0");
  path = dir.Write("b.mp3", Tag(3, t23, 20) + Frames(5));
  WriteOptions v24 = *ParseWriteOptions("v24");
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, v24).status, 0);
  now = ReadFile(path);
  EXPECT_EQ(now[3], '\4');
  EXPECT_NE(now.find(Frame(4, "TDOR", std::string("\0" "1970", 5))), std::string::npos);
  EXPECT_NE(now.find(Frame(4, "TIPL", std::string("\0producer\0Someone", 17))), std::string::npos);
  EXPECT_NE(now.find(Frame(4, "TDRC", std::string("\0" "1988-12-31", 11))), std::string::npos);
  EXPECT_NE(now.find(Frame(4, "TIT3", Syncsafe(6) + packed, std::string("\0\x09", 2))), std::string::npos);
  EXPECT_NE(now.find(Frame(4, "TXXX", std::string("\0a\0b", 4), "\x20\0")), std::string::npos);
  EXPECT_EQ(Info(path)["YEAR"], "1988");

  // Frames with no 2.4 equivalent: refused, named, the file untouched;
  // removed on request, the conversion goes ahead.
  std::string rvad = Frame(3, "RVAD", std::string("\3\x10\1\2\3\4", 6));
  std::string with_rvad = Tag(3, Text(3, "TIT2", "T") + rvad + Text(3, "TSIZ", "123"), 20) + Frames(5);
  path = dir.Write("c.mp3", with_rvad);
  WriteResult r = WriteFileInfo(path, FieldValues{}, v24);
  EXPECT_EQ(r.status, 12);
  EXPECT_NE(r.reason.find("RVAD,TSIZ"), std::string::npos) << r.reason;
  EXPECT_EQ(ReadFile(path), with_rvad);
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("v24 remove=rvad,TSIZ")).status, 0);
  EXPECT_EQ(ReadFile(path)[3], '\4');

  // 2.2's CRM has no equivalent at all.
  std::string crm = Tag(2, Text(2, "TT2", "T") + Frame(2, "CRM", std::string("me\0x\0data", 9))) + Frames(5);
  path = dir.Write("d.mp3", crm);
  r = WriteFileInfo(path, One(Named::kTitle, "New"), {});
  EXPECT_EQ(r.status, 12);
  EXPECT_NE(r.reason.find("CRM"), std::string::npos) << r.reason;
  EXPECT_EQ(ReadFile(path), crm);
}

TEST(Model, ADamagedTagIsReadAsFarAsItGoesAndNeverWritten) {
  TempDir dir;
  const std::string audio = Frames(10);
  const struct {
    const char* what;
    std::string tag;
  } rows[] = {
      {"garbage where a frame should start", Tag(4, Text(4, "TIT2", "T") + "\x01\x02\x03\x04zzzzzz" + Text(4, "TPE1", "B"))},
      {"a frame beyond the tag", Tag(4, Text(4, "TIT2", "T") + "TPE1" + Syncsafe(500) + std::string("\0\0\3B", 4))},
      {"an unreadable extended header", Tag(4, Syncsafe(2) + Text(4, "TIT2", "T"), 10, '\x40')},
      {"an ID3v2.2 tag marked compressed", Tag(2, Text(2, "TT2", "T"), 10, '\x40')},
      {"a header cut short", Tag(4, Text(4, "TIT2", "T") + "TPE", 0)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string bytes = row.tag + audio;
    std::string path = dir.Write("a.mp3", bytes);
    WriteResult r = WriteFileInfo(path, One(Named::kArtist, "New"), {});
    EXPECT_EQ(r.status, 11) << r.reason;
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(Info(path)["VALID"], "1");
  }
  EXPECT_EQ(Info(dir.Write("b.mp3", rows[0].tag + audio))["TITLE"], "T");  // the frames before the damage
  // A tag whose size runs over the ID3v1 block that ends the file: one of
  // them lies, and the block would be written over as padding.
  const std::string v1 = mpeg_fixtures::TagBlock("v1 title", "v1 artist", "", "1999");
  for (const std::string& after : {std::string(), std::string(100, 'a')}) {
    std::string body = Text(4, "TIT2", "T") + std::string(200, '\0') + after + v1;
    std::string bytes = Tag(4, body.substr(0, body.size() - 60)) + body.substr(body.size() - 60);
    std::string path = dir.Write("c.mp3", bytes);
    EXPECT_EQ(Info(path)["YEAR"], "1999");
    WriteResult r = WriteFileInfo(path, One(Named::kAlbum, "New"), {});
    EXPECT_EQ(r.status, 11) << r.reason;
    EXPECT_NE(r.reason.find("ID3v1 block"), std::string::npos) << r.reason;
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

TEST(Model, ManyCompressedFramesCostOneInflation) {
  // Thousands of compressed titles, each claiming megabytes: the first one
  // gives the value, a bounded number more are looked at.
  std::string frame = Frame(4, "TIT2", Syncsafe(4000000) + Compressed("\3" + std::string(5000, 'x')), std::string("\0\x09", 2));
  std::string frames;
  for (int i = 0; i < 20000; ++i) frames += frame;
  TempDir dir;
  auto info = Info(dir.Write("a.mp3", Tag(4, frames) + Frames(3)));
  EXPECT_EQ(info["TITLE"].size(), id3v2::kMaxValue);
  EXPECT_EQ(info["VALID"], "1");
}

TEST(Model, CompressedFramesAreInflatedOnlyAsFarAsAValueShows) {
  // 256 titles, each inflating to 4 MB: a value shows 4 KiB of UTF-8, which
  // two bytes of UTF-16 a byte hold; the first title fills the field, and
  // a frame not in ISO-8859-1 is no 8-bit text to decide a reading on.
  std::string frame = Frame(4, "TIT2", Syncsafe(4000001) + Compressed("\3" + std::string(4000000, 'x')), std::string("\0\x09", 2));
  std::string frames;
  for (int i = 0; i < 256; ++i) frames += frame;
  TempDir dir;
  const std::string path = dir.Write("a.mp3", Tag(4, frames) + Frames(3));
  const std::uint64_t per_value = 2 * id3v2::kMaxValue + 8;
  ReadOptions options;
  FileInfo info = ReadFileInfo(path, options);
  // One title's value, and the encoding byte of each frame.
  EXPECT_LE(info.inflated, per_value + 256);
  options.lists = options.frames = true;
  info = ReadFileInfo(path, options);
  // And each frame's text as FRAME.i shows it.
  EXPECT_LE(info.inflated, (1 + 256) * per_value + 256);
  std::map<std::string, std::string> got;
  for (const auto& [k, v] : info.lists) got[k] = v;
  EXPECT_EQ(got["FRAME.0"], "256");
  EXPECT_EQ(got["FRAME.256.TEXT"].size(), id3v2::kMaxValue);
}

TEST(Model, TheFieldTableDecidesForReaderWriterAndId3v1Block) {
  TempDir dir;
  // The comment an ID3v1 block gets is the one mpgReadInfo shows, not a
  // player's data before it.
  std::string norm = Frame(4, "COMM", std::string("\0eng" "iTunNORM\0 00000A2C", 21));
  std::string path = dir.Write("a.mp3", Tag(4, Text(4, "TIT2", "T") + norm + Frame(4, "COMM", std::string("\3eng\0Mine", 9)), 50) + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, One(Named::kTitle, "New"), *ParseWriteOptions("v1")).status, 0);
  std::string now = ReadFile(path);
  EXPECT_EQ(now.substr(now.size() - 128 + 97, 5), std::string("Mine\0", 5));
  EXPECT_EQ(Info(path)["COMMENT"], "Mine");
  // Only a player's data: no comment at all.
  path = dir.Write("b.mp3", Tag(4, Text(4, "TIT2", "T") + norm, 50) + Frames(5));
  EXPECT_EQ(Info(path)["COMMENT"], "");
  // A UTF-16 comment without a byte-order mark is the one replaced.
  path = dir.Write("d.mp3", Tag(3, Frame(3, "COMM", std::string("\1eng\0\0", 6) + Utf16(u"Old", false)), 50) + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, One(Named::kComment, "New"), {}).status, 0);
  now = ReadFile(path);
  EXPECT_EQ(now.find("COMM"), now.rfind("COMM"));
  EXPECT_EQ(Info(path)["COMMENT"], "New");
  // A changed comment keeps its language and description.
  path = dir.Write("c.mp3", Tag(3, Frame(3, "COMM", std::string("\0rus\0old", 8)), 50) + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, One(Named::kComment, "новый"), {}).status, 0);
  EXPECT_NE(ReadFile(path).find(std::string("COMM\0\0\0\x14\0\0\1rus\xFF\xFE\0\0", 18)), std::string::npos);
}

TEST(Model, Id3v1OnlyFilesGetTheirFieldsInTheNewTag) {
  TempDir dir;
  std::string v1 = TagBlock("\xCB\xF3\xF7\xF8\xE8\xE5 \xEF\xE5\xF1\xED\xE8", "Band", "Album", "1999", "note", 17);
  std::string path = dir.Write("a.mp3", Frames(5) + v1);
  ASSERT_EQ(WriteFileInfo(path, One(Named::kComment, "New note"), {}).status, 0);
  auto info = Info(path);
  EXPECT_EQ(info["TAGS"], "ID3v2.4 ID3v1");
  EXPECT_EQ(info["TITLE"] + "|" + info["ARTIST"] + "|" + info["ALBUM"] + "|" + info["YEAR"] + "|" + info["GENRE"] + "|" + info["COMMENT"],
            "Лучшие песни|Band|Album|1999|Rock|New note");
  std::string now = ReadFile(path);
  EXPECT_NE(now.find(Text(4, "TIT2", "Лучшие песни")), std::string::npos);  // in the ID3v2 tag itself
  EXPECT_EQ(now.substr(now.size() - 128), v1);
  // A field removed is not brought back from the ID3v1 block it leaves.
  for (const char* removal : {"nov1 remove=year", "nov1 remove=date", "nov1 remove=title"}) {
    path = dir.Write("b.mp3", Frames(5) + v1);
    ASSERT_EQ(WriteFileInfo(path, One(Named::kAlbum, "Other"), *ParseWriteOptions(removal)).status, 0) << removal;
    info = Info(path);
    EXPECT_EQ(info["TAGS"], "ID3v2.4") << removal;
    EXPECT_EQ(info["TITLE"] + "|" + info["YEAR"] + "|" + info["DATE"] + "|" + info["ALBUM"],
              std::string(removal).ends_with("title") ? "|1999|1999|Other" : "Лучшие песни|||Other")
        << removal;
  }
}

// Padding that holds an older tag's bytes after its first zero byte: the new
// frames end where readers find zeros, not those bytes.
TEST(Model, PaddingWithOldBytesInItIsMadeZero) {
  TempDir dir;
  std::string tag = Tag(4, Text(4, "TIT2", "T") + std::string(20, '\0') + std::string(30, '\xCC'));
  std::string path = dir.Write("a.mp3", tag + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, One(Named::kAlbum, "An album title"), {}).status, 0);
  RandomAccessFile file(path);
  std::optional<id3v2::Tag> t = id3v2::ReadTag(file, 0);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->clean) << t->damage;
  EXPECT_EQ(ReadFile(path).size(), tag.size() + Frames(5).size());  // in place
  EXPECT_EQ(Info(path)["ALBUM"], "An album title");
}

TEST(Model, RemovingAFieldBlanksItInTheId3v1BlockToo) {
  TempDir dir;
  std::string v1 = TagBlock("v1 title", "v1 artist", "", "", "", 17);
  std::string path = dir.Write("a.mp3", Tag(4, Text(4, "TIT2", "T") + Text(4, "TPE1", "A"), 50) + Frames(5) + v1);
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=artist,genre")).status, 0);
  auto info = Info(path);
  EXPECT_EQ(info["TITLE"] + "|" + info["ARTIST"] + "|" + info["GENRE"], "T||");
  // The date has the block's year as its place: removed, neither shows,
  // whether the block is kept or written anew.
  for (const char* removal : {"remove=date", "v1 remove=date", "remove=year"}) {
    std::string dated = TagBlock("v1 title", "", "", "1999", "", 17);
    path = dir.Write("d.mp3", Tag(4, Text(4, "TIT2", "T"), 50) + Frames(5) + dated);
    ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions(removal)).status, 0) << removal;
    info = Info(path);
    EXPECT_EQ(info["TITLE"] + "|" + info["YEAR"] + "|" + info["DATE"] + "|" + info["TAGS"], "T|||ID3v2.4 ID3v1") << removal;
  }
  // Nothing there to remove: nothing written.
  WriteResult again = WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=artist"));
  EXPECT_TRUE(again.unchanged);
  // A removed comment leaves no other comment to be read in its place; a
  // player's data stays.
  std::string norm = Frame(4, "COMM", std::string("\0eng" "iTunNORM\0 00000A2C", 21));
  path = dir.Write("b.mp3", Tag(4, Frame(4, "COMM", std::string("\3eng" "Foo\0described", 17)) + norm +
                                       Frame(4, "COMM", std::string("\3eng\0plain", 10)), 50) + Frames(5));
  EXPECT_EQ(Info(path)["COMMENT"], "plain");
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=comment")).status, 0);
  EXPECT_EQ(Info(path)["COMMENT"], "");
  EXPECT_NE(ReadFile(path).find(norm), std::string::npos);
}

}  // namespace
}  // namespace audio
