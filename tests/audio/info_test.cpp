// mpgReadInfo's reading of one file: tags, the real first frame, lengths,
// the reading pattern, and damaged files, which must never read outside the
// file, crash or go without a result.
#include "audio/read_info.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <map>

#include "codepage/exact.h"
#include "audio/id3v2/fields.h"
#include "audio/write_info.h"
#include "mpeg/fixtures.h"
#include "support/child_process.h"
#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using testing_support::TempDir;
using id3v2::EightBit;

std::map<std::string, std::string> Read(const std::string& path, EightBit how = EightBit::kAuto, FileInfo* raw = nullptr) {
  FileInfo info = ReadFileInfo(path, how);
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : info.values) out[std::string(k)] = v;
  out["result"] = std::to_string(info.status);
  if (raw != nullptr) *raw = info;
  return out;
}

// `count` frames of MPEG 1 layer 3, 128 kbit/s, 44.1 kHz: 417 bytes each.
std::string Frames(int count) {
  std::string one = mpeg_fixtures::Audio(417);
  std::string all;
  for (int i = 0; i < count; ++i) all += one;
  return all;
}

using mpeg_fixtures::Be32;
using mpeg_fixtures::Frame;
using mpeg_fixtures::Syncsafe;
using mpeg_fixtures::Tag;
using mpeg_fixtures::Text;

TEST(ReadInfo, TagsInEachVersionWithID3v1Below) {
  TempDir dir;
  std::string v24 = Tag(4, Text(4, "TIT2", "Лучшие песни") + Text(4, "TPE1", std::string("A\0B", 3)) +
                               Text(4, "TRCK", "05/12") + Text(4, "TCON", "(17)") + Text(4, "TDRC", "1988-05-01") +
                               Frame(4, "COMM", std::string("\3eng") + "desc" + '\0' + "with description") +
                               Frame(4, "COMM", std::string("\3eng") + '\0' + "plain"),
                        100);
  auto f = Read(dir.Write("a.mp3", v24 + Frames(10) + mpeg_fixtures::TagBlock("v1 title", "v1 artist", "v1 album")));
  EXPECT_EQ(f["TITLE"], "Лучшие песни");
  EXPECT_EQ(f["ARTIST"], "A; B");           // 2.4 multiple values
  EXPECT_EQ(f["ALBUM"], "v1 album");        // from ID3v1, which has it
  EXPECT_EQ(f["TRACK"] + "/" + f["TRACKS"], "5/12");
  EXPECT_EQ(f["GENRE"], "Rock");
  EXPECT_EQ(f["YEAR"], "1988");
  EXPECT_EQ(f["COMMENT"], "plain");         // the one without a description first
  EXPECT_EQ(f["TAGS"], "ID3v2.4 ID3v1");
  EXPECT_EQ(f["AUDIOSTART"], std::to_string(v24.size()));

  // 2.3 with UTF-16 in both byte orders, 2.2 with its three-letter frames.
  std::string le = std::string("\1\xFF\xFE", 3) + std::string("T\0i\0t\0", 6);
  std::string be = std::string("\1\xFE\xFF", 3) + std::string("\0A\0r\0t", 6);
  std::string v23 = Tag(3, Frame(3, "TIT2", le) + Frame(3, "TPE1", be) + Frame(3, "TYER", std::string("\0" "2001", 5)));
  f = Read(dir.Write("b.mp3", v23 + Frames(4)));
  EXPECT_EQ(f["TITLE"] + "|" + f["ARTIST"] + "|" + f["YEAR"], "Tit|Art|2001");
  EXPECT_EQ(f["TAGS"], "ID3v2.3");
  std::string v22body = std::string("TT2") + std::string("\0\0\6", 3) + std::string("\0Title", 6) + "TCO" +
                        std::string("\0\0\5", 3) + std::string("\0" "(80)", 5);
  f = Read(dir.Write("c.mp3", Tag(2, v22body) + Frames(4)));
  EXPECT_EQ(f["TITLE"] + "|" + f["GENRE"] + "|" + f["TAGS"], "Title|Folk|ID3v2.2");

  // ID3v1.1 alone: its track byte, and blank fields read empty.
  std::string block = mpeg_fixtures::TagBlock("   ", "Band", "", "1999", "short", 200);
  block[125] = '\0';
  block[126] = 7;
  f = Read(dir.Write("d.mp3", Frames(4) + block));
  EXPECT_EQ(f["TITLE"] + "|" + f["ARTIST"] + "|" + f["TRACK"] + "|" + f["GENRE"] + "|" + f["TAGS"], "|Band|7||ID3v1.1");
}

TEST(ReadInfo, GenreReferences) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"(17)", "Rock"}, {"17", "Rock"}, {"(17)Rock & Roll", "Rock & Roll"}, {"RX", "Remix"}, {"CR", "Cover"},
      {"(RX)", "Remix"}, {"(17)(18)", "Rock; Techno"}, {"Synthpop", "Synthpop"}, {"147", "Synthpop"},
      {"191", "Psybient"}, {"192", "192"}, {"((Parens))", "(Parens))"}, {"", ""},
  };
  for (const auto& [in, want] : rows) EXPECT_EQ(id3v2::ResolveGenre(in), want) << in;
}

TEST(ReadInfo, EightBitTextAsCyrillicOrLatin1) {
  TempDir dir;
  std::string win = "\xCB\xF3\xF7\xF8\xE8\xE5 \xEF\xE5\xF1\xED\xE8";  // "Лучшие песни" in Windows-1251
  std::string latin = "Caf\xE9 del Mar";
  std::string path = dir.Write("a.mp3", Tag(3, Frame(3, "TIT2", std::string(1, '\0') + win) +
                                                   Frame(3, "TPE1", std::string(1, '\0') + latin)) +
                                            Frames(4));
  auto f = Read(path);
  EXPECT_EQ(f["TITLE"], "Лучшие песни");
  EXPECT_EQ(f["ARTIST"], "Café del Mar");  // a few accented letters stay Latin-1
  EXPECT_EQ(Read(path, EightBit::kLatin1)["TITLE"], "Ëó÷øèå ïåñíè");
  EXPECT_EQ(Read(path, EightBit::kKoi8)["ARTIST"], "CafИ del Mar");
}

// One reading for all the 8-bit text of a file: a band name of three
// capitals, which alone could be Windows-1251 or KOI8-R, follows the titles
// in the tag and in the ID3v1 block; UTF-8 stored where 8-bit text belongs
// is read as UTF-8, even cut short by a field's width; and what is read and
// written back is left alone.
TEST(ReadInfo, AFilesEightBitTextDecidedAsOne) {
  TempDir dir;
  auto in = [](const char* utf8, int cp) { return codepage::ConvertExact(utf8, codepage::kEncUtf8, cp); };
  for (int cp = 1; cp <= 3; ++cp) {
    SCOPED_TRACE(cp);
    const std::string latin1_frame(1, '\0');
    // In the tag: the name, and the title beside it.
    std::string path = dir.Write("a.mp3", Tag(3, Frame(3, "TPE1", latin1_frame + in("ДДТ", cp)) +
                                                     Frame(3, "TIT2", latin1_frame + in("Что такое осень", cp)) +
                                                     Frame(3, "TALB", latin1_frame + "Live")) + Frames(4));
    auto f = Read(path);
    EXPECT_EQ(f["ARTIST"] + "|" + f["TITLE"] + "|" + f["ALBUM"], "ДДТ|Что такое осень|Live");
    EXPECT_TRUE(WriteFileInfo(path, FieldValues{f["TITLE"], f["ARTIST"], f["ALBUM"]}, {}).unchanged);
    // "ЛЮБЭ" in KOI8-R reads better as Windows-1251 on its own ("млчщ").
    path = dir.Write("l.mp3", Tag(3, Frame(3, "TPE1", latin1_frame + in("ЛЮБЭ", cp)) +
                                     Frame(3, "TIT2", latin1_frame + in("Комбат", cp))) + Frames(4));
    EXPECT_EQ(Read(path)["ARTIST"], "ЛЮБЭ");
    // Alone, it follows a decision made elsewhere (for its album: "auto=3").
    path = dir.Write("n.mp3", Tag(3, Frame(3, "TPE1", latin1_frame + in("ЛЮБЭ", cp)) +
                                     Frame(3, "TIT2", std::string("\0Caf\xE9", 5))) + Frames(4));
    const EightBit decided = static_cast<EightBit>(static_cast<int>(EightBit::kFileLatin1) + cp);
    EXPECT_EQ(Read(path, decided)["ARTIST"] + "|" + Read(path, decided)["TITLE"], "ЛЮБЭ|Café");
    // The name in the tag, the titles in the ID3v1 block only.
    path = dir.Write("b.mp3", Tag(3, Frame(3, "TPE1", latin1_frame + in("НАУ", cp))) + Frames(4) +
                                  mpeg_fixtures::TagBlock(in("Прогулки по воде", cp), in("НАУ", cp), in("Разлука", cp)));
    f = Read(path);
    EXPECT_EQ(f["ARTIST"] + "|" + f["TITLE"] + "|" + f["ALBUM"], "НАУ|Прогулки по воде|Разлука");
    EXPECT_TRUE(WriteFileInfo(path, FieldValues{f["TITLE"], f["ARTIST"], f["ALBUM"]}, {}).unchanged);
  }
  // Western names stay Latin-1, even beside Cyrillic titles.
  std::string path = dir.Write("c.mp3", Tag(3, Frame(3, "TPE1", std::string("\0Fran\xE7oise Hardy", 16)) +
                                                   Frame(3, "TIT2", std::string("\0\xC0 toi", 6))) + Frames(4));
  EXPECT_EQ(Read(path)["ARTIST"] + "|" + Read(path)["TITLE"], "Françoise Hardy|À toi");
  path = dir.Write("d.mp3", Tag(3, Frame(3, "TPE1", std::string("\0Caf\xE9", 5)) +
                                   Frame(3, "TIT2", std::string(1, '\0') + in("Лучшие песни", 1))) + Frames(4));
  EXPECT_EQ(Read(path)["ARTIST"] + "|" + Read(path)["TITLE"], "Café|Лучшие песни");
  // UTF-8 in a frame labelled Latin-1 and in the ID3v1 block, there cut in
  // the middle of a letter by the field's 30 bytes.
  const std::string long_title = "Звезда по имени Солнце";  // 41 bytes of UTF-8, "С" at bytes 30 and 31
  path = dir.Write("e.mp3", Tag(3, Frame(3, "TPE1", std::string(1, '\0') + "Кино")) + Frames(4) +
                                mpeg_fixtures::TagBlock(long_title, "Кино"));
  auto f = Read(path);
  EXPECT_EQ(f["ARTIST"] + "|" + f["TITLE"], "Кино|Звезда по имени");  // less the half letter, trimmed
  EXPECT_EQ(Read(path, EightBit::kUtf8)["TITLE"], "Звезда по имени");
  EXPECT_EQ(Read(path, EightBit::kLatin1)["ARTIST"], "Ð\u009AÐ¸Ð½Ð¾");
  EXPECT_TRUE(WriteFileInfo(path, FieldValues{f["TITLE"], f["ARTIST"]}, {}).unchanged);
}

TEST(ReadInfo, FirstRealFrameAndLengths) {
  TempDir dir;
  // Random bytes that look like a sync before the real frames: not taken.
  std::string junk = std::string("\xFF\xFB\x90\x64", 4) + std::string(100, '\x01');
  auto f = Read(dir.Write("a.mp3", Tag(4, Text(4, "TIT2", "x")) + junk + Frames(100)));
  EXPECT_EQ(f["VALID"], "1");
  EXPECT_EQ(f["AUDIOSTART"], std::to_string(Tag(4, Text(4, "TIT2", "x")).size() + junk.size()));
  EXPECT_EQ(f["BITRATE"] + " " + f["SAMPLERATE"] + " " + f["MPEGVERSION"] + " " + f["LAYER"], "128 44100 1 3");
  EXPECT_EQ(f["CHANNELS"] + " " + f["CHANNELMODE"] + " " + f["VBR"], "2 joint stereo 2");
  EXPECT_EQ(f["FRAMES"], "100");
  EXPECT_EQ(f["DURATION"], "2.606");  // 41,700 bytes at 128 kbit/s

  // A Xing header: frame and byte counts of a VBR stream.
  std::string xing = mpeg_fixtures::Audio(417);
  xing.replace(36, 16, "Xing" + Be32(3) + Be32(1000) + Be32(1000 * 200));
  f = Read(dir.Write("b.mp3", xing + Frames(50)));
  EXPECT_EQ(f["VBR"] + " " + f["FRAMES"] + " " + f["DURATION"], "1 1000 26.122");
  // A Xing header that counts no frames is no help: the length comes from the bytes.
  xing.replace(36, 16, "Xing" + Be32(3) + Be32(0) + Be32(0));
  f = Read(dir.Write("c.mp3", xing + Frames(50)));
  EXPECT_EQ(f["VBR"] + " " + f["FRAMES"], "2 51");

  // RIFF/WAVE: the chunks are walked to "data", not searched byte by byte.
  std::string fmt = "fmt " + std::string("\x10\0\0\0", 4) + std::string(16, '\1');
  std::string riff = "RIFF" + std::string(4, '\0') + "WAVE" + fmt + "data" + std::string("\0\0\0\0", 4);
  f = Read(dir.Write("d.wav", riff + Frames(20)));
  EXPECT_EQ(f["VALID"] + " " + f["AUDIOSTART"], "1 " + std::to_string(riff.size()));
}

TEST(ReadInfo, ReadsFewTimesAndSkipsPictures) {
  TempDir dir;
  std::string frames = Text(3, "TIT2", "Song") + Text(3, "TPE1", "Band") + Text(3, "TALB", "Album");
  FileInfo raw;
  Read(dir.Write("a.mp3", Tag(3, frames, 2048) + Frames(200) + mpeg_fixtures::TagBlock("t")), EightBit::kAuto, &raw);
  EXPECT_LE(raw.reads, 4);
  // A megabyte picture first: skipped by its size, never read.
  std::string picture = Frame(3, "APIC", std::string("\0image/jpeg\0\3\0", 14) + std::string(1 << 20, 'p'));
  auto f = Read(dir.Write("b.mp3", Tag(3, picture + frames, 1024) + Frames(200)), EightBit::kAuto, &raw);
  EXPECT_EQ(f["TITLE"] + "|" + f["ALBUM"] + "|" + f["VALID"], "Song|Album|1");
  EXPECT_LE(raw.bytes_read, 64 * 1024);
  EXPECT_LE(raw.reads, 6);
}

TEST(ReadInfo, CompressedAndUnsynchronisedFrames) {
  TempDir dir;
  // 2.4: a compressed frame with a data length indicator, and an
  // unsynchronised one holding a 0xFF byte.
  std::string plain = std::string("\3") + "Compressed title";
  std::string packed = mpeg_fixtures::Compressed(plain);
  std::string c = Frame(4, "TIT2", Syncsafe(static_cast<std::uint32_t>(plain.size())) + packed, std::string("\0\x09", 2));
  std::string u = Frame(4, "TPE1", std::string("\0A\xFF\0B", 5), std::string("\0\x02", 2));
  std::string e = Frame(4, "TALB", std::string("\x01secret", 7), std::string("\0\x04", 2));
  auto f = Read(dir.Write("a.mp3", Tag(4, c + u + e) + Frames(4)));
  EXPECT_EQ(f["TITLE"], "Compressed title");
  EXPECT_EQ(f["ARTIST"], "A\xC3\xBF" "B");  // 0xFF 0x00 restored to ÿ
  EXPECT_EQ(f["ALBUM"], "");                // encrypted: skipped
  // 2.3 with the whole tag unsynchronised.
  std::string body = Frame(3, "TIT2", std::string("\0\xFF\xFE", 3));
  std::string synced;
  for (char ch : body) {
    synced.push_back(ch);
    if (ch == '\xFF') synced.push_back('\0');
  }
  std::string tag = std::string("ID3\3\0\x80", 6) + Syncsafe(static_cast<std::uint32_t>(synced.size())) + synced;
  f = Read(dir.Write("b.mp3", tag + Frames(4)), EightBit::kLatin1);
  EXPECT_EQ(f["TITLE"], "\xC3\xBF\xC3\xBE");
}

TEST(ReadInfo, DamagedAndOddFiles) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    std::string valid;
  } rows[] = {
      {"tag larger than the file", std::string("ID3\4\0\0", 6) + Syncsafe(1 << 27) + Text(4, "TIT2", "x"), "2"},
      {"frame beyond the tag", Tag(4, Frame(4, "TIT2", "\3abc").substr(0, 8) + Syncsafe(999) + "\0\0\3abc") + Frames(3), "1"},
      {"zero-size frames", Tag(4, Frame(4, "TIT2", "") + Frame(4, "TPE1", "") + Text(4, "TALB", "ok")) + Frames(3), "1"},
      {"endless padding", Tag(4, "", 200000), "2"},
      {"256 MB tag on 2 KB", std::string("ID3\3\0\0", 6) + Syncsafe(0x0FFFFFFF) + std::string(2038, 'x'), "2"},
      {"invalid UTF-16", Tag(3, Frame(3, "TIT2", std::string("\1\xFF\xFE\x00\xD8\x41\x00", 7))) + Frames(3), "1"},
      {"all 0xFF", std::string(5000, '\xFF'), "2"},
      {"zero bytes", std::string(), "2"},
      {"not audio at all", std::string(3000, 'a'), "2"},
      {"one frame cut short", Frames(1).substr(0, 300), "2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    FileInfo raw;
    auto f = Read(dir.Write("x.mp3", r.bytes), EightBit::kAuto, &raw);
    EXPECT_EQ(f["result"], "0");
    EXPECT_EQ(f["VALID"], r.valid);
    EXPECT_EQ(f["SIZE"], std::to_string(r.bytes.size()));
    EXPECT_LE(raw.bytes_read, static_cast<std::int64_t>(r.bytes.size()));
  }
  auto invalid = Read(dir.Write("u.mp3", Tag(3, Frame(3, "TIT2", std::string("\1\xFF\xFE\x00\xD8\x41\x00", 7))) + Frames(3)));
  EXPECT_EQ(invalid["TITLE"], "\xEF\xBF\xBD" "A");  // the lone surrogate is U+FFFD
  auto zero_sized = Read(dir.Write("z.mp3", rows[2].bytes));
  EXPECT_EQ(zero_sized["ALBUM"], "ok");

  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Read(fifo)["result"], "3");
  EXPECT_EQ(Read(dir.path())["result"], "3");
  EXPECT_EQ(Read(dir.path() + "/none.mp3")["result"], "2");
  EXPECT_EQ(Read(dir.path() + "/x.mp3/below")["result"], "2");
  EXPECT_EQ(Read("")["result"], "2");
  EXPECT_EQ(Read(dir.path() + std::string("/x.mp3\0z", 8))["result"], "2");
  EXPECT_TRUE(ReadFileInfo(dir.path() + "/none.mp3", EightBit::kAuto).values.empty());
}

TEST(ReadInfo, ValuesAreBoundedAtACharacterBoundary) {
  TempDir dir;
  std::string long_title;
  for (int i = 0; i < 3000; ++i) long_title += "Ж";  // 6,000 bytes of UTF-8
  // At the start, and behind a picture larger than the first read: a long
  // frame there is read in one piece of its own size.
  std::string picture = Frame(4, "APIC", std::string("\0image/png\0\3\0", 13) + std::string(40000, 'p'));
  for (const std::string& before : {std::string(), picture}) {
    auto f = Read(dir.Write("a.mp3", Tag(4, before + Text(4, "TIT2", long_title)) + Frames(3)));
    EXPECT_EQ(f["TITLE"].size(), 4096u);
    EXPECT_EQ(f["TITLE"], long_title.substr(0, 4096));
  }
}

// Every byte of a file is read at most once, also when a read crosses the
// end of the first one and another lies ahead (a RIFF chunk header across
// the first 16 KiB, an ID3v1 block read before the chunk walk gets there).
TEST(ReadInfo, NoByteIsReadTwice) {
  TempDir dir;
  std::string fmt = "fmt " + std::string("\x10\0\0\0", 4) + std::string(16, '\1');
  std::uint32_t filler = 16380 - 12 - static_cast<std::uint32_t>(fmt.size()) - 8;
  std::string junk = "JUNK" + std::string(1, static_cast<char>(filler & 0xFF)) + static_cast<char>(filler >> 8) +
                     std::string(2, '\0') + std::string(filler, 'j');
  std::string id3 = Tag(3, Text(3, "TIT2", "In a chunk"));
  std::string chunk = "id3 " + std::string(1, static_cast<char>(id3.size())) + std::string(3, '\0') + id3;
  std::string riff = "RIFF" + std::string(4, '\0') + "WAVE" + fmt + junk + chunk + "data" + std::string(4, '\0');
  std::string bytes = riff + Frames(2);
  bytes += mpeg_fixtures::TagBlock("v1");
  FileInfo raw;
  auto f = Read(dir.Write("a.wav", bytes), EightBit::kAuto, &raw);
  EXPECT_EQ(f["VALID"], "1");
  EXPECT_LE(raw.bytes_read, static_cast<std::int64_t>(bytes.size()));
}

// Tags one after another: each passed over, to a bound.
TEST(ReadInfo, ManyTagsInARow) {
  TempDir dir;
  std::string tags;
  for (int i = 0; i < 20; ++i) tags += Tag(4, Text(4, "TIT2", "T" + std::to_string(i)));
  auto f = Read(dir.Write("a.mp3", tags + Frames(3)));
  EXPECT_EQ(f["TITLE"], "T0");
  EXPECT_EQ(f["VALID"], "1");  // found by the frame search past the tags it did not pass
  std::string names = f["TAGS"];
  EXPECT_EQ(std::count(names.begin(), names.end(), ' ') + 1, 16);
}

// mpgReadInfo's reasons name the system's error.
TEST(ReadInfo, ReasonsNameTheSystemsError) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", Frames(5));
  const struct {
    testing_support::FileCall call;
    int error;
    const char* reason;
  } rows[] = {
      {testing_support::FileCall::kOpen, EACCES, "cannot open: Permission denied"},
      {testing_support::FileCall::kFstat, EIO, "read error: Input/output error"},
      {testing_support::FileCall::kPread, EIO, "read error: Input/output error"},
  };
  for (const auto& row : rows) {
    testing_support::FaultyFiles files;
    int at = 0;
    for (int n = 1; at == 0 && n < 10; ++n) {  // the first call of the kind
      files.Arm({n, row.error});
      ReadFileInfo(path, EightBit::kAuto);
      if (files.struck() == row.call) at = n;
    }
    ASSERT_NE(at, 0) << testing_support::CallName(row.call);
    files.Arm({at, row.error});
    FileInfo info = ReadFileInfo(path, EightBit::kAuto);
    EXPECT_EQ(info.reason, row.reason);
    EXPECT_TRUE(info.values.empty());
  }
}

// A 60 MB tag unsynchronised as a whole (a picture in it) is walked in
// pieces: what the fields need, not the tag, is held in memory.
TEST(ReadInfo, AHugeUnsynchronisedTagReadsInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers map memory of their own";
#endif
  TempDir dir;
  std::string path;
  {
    std::string pattern("ab\xFF\xE0", 4);  // a pair unsynchronisation must break
    std::string picture;
    picture.reserve(60 << 20);
    while (picture.size() < (60u << 20)) picture += pattern;
    std::string frames = Text(3, "TIT2", "Title") + Frame(3, "APIC", std::string("\0image/png\0\3\0", 13) + picture) +
                         Text(3, "TPE1", "Band");
    picture.clear();
    picture.shrink_to_fit();
    std::string unsynced = mpeg_fixtures::Unsynchronised(frames);
    frames.clear();
    frames.shrink_to_fit();
    path = dir.Write("a.mp3", "ID3" + std::string("\3\0\x80", 3) + Syncsafe(static_cast<std::uint32_t>(unsynced.size())) +
                                  unsynced + Frames(3));
  }
  int status = testing_support::RunInChild({.more_memory_limit = 32 << 20}, [&] {
    auto f = Read(path, EightBit::kLatin1);
    return f["TITLE"] + "|" + f["ARTIST"] + "|" + f["VALID"] == "Title|Band|1" ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace audio

namespace audio {
namespace {

// Another program writes the tag in place while it is read: the reading
// that saw the file change (its size, modification or change time) reads
// it once more, so that no answer is half the old tag and half the new.
TEST(ReadInfo, ATagWrittenWhileItIsReadIsReadAgain) {
  using mpeg_fixtures::Frame;
  using testing_support::FileCall;
  auto tag = [](std::string_view title, std::string_view artist) {
    // The artist past the first read of the file (16 KiB).
    return mpeg_fixtures::Tag(4, Frame(4, "TIT2", "\3" + std::string(title)) + Frame(4, "PRIV", "o" + std::string(1, '\0') + std::string(20000, 'p')) +
                                     Frame(4, "TPE1", "\3" + std::string(artist))) +
           mpeg_fixtures::Frames(5);
  };
  TempDir dir;
  const std::string path = dir.Write("a.mp3", tag("Old title", "Old artist"));
  const std::string now = tag("New title", "New artist");
  testing_support::FaultyFiles files;
  int writes = 0;
  files.before = [&](FileCall call, int n) {
    if (call != FileCall::kPread || n != 2 || writes++ > 0) return;
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, now.data(), now.size(), 0), static_cast<ssize_t>(now.size()));
    ::close(fd);
  };
  std::map<std::string, std::string> got = Read(path);
  EXPECT_EQ(got["TITLE"] + " / " + got["ARTIST"], "New title / New artist");
}

}  // namespace
}  // namespace audio
