// mpgWriteInfo's writer: in place or by a new file renamed over the old,
// never losing the old file or changing the audio, under faults too.
#include "audio/write_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "mpeg/fixtures.h"
#include "audio/ape/ape.h"
#include "audio/core/plan.h"
#include "audio/id3/shown.h"
#include "audio/id3v1/block.h"
#include "audio/mp3/tag_plan.h"
#include "audio/id3v2/fields.h"
#include "audio/read_info.h"
#include "support/child_process.h"
#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

using mpeg_fixtures::Frame24;
using mpeg_fixtures::Frames;
using mpeg_fixtures::Syncsafe;
using mpeg_fixtures::Tag24;

std::map<std::string, std::string> Info(const std::string& path) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : ReadFileInfo(path, id3v2::EightBit::kAuto).values) out[std::string(k)] = v;
  return out;
}

// The names in a folder, for leftovers.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The values a program sets, by name.
struct Changes {
  std::optional<std::string> title, artist, album, year, track, tracks, genre, comment;
  operator FieldValues() const { return {title, artist, album, year, track, tracks, genre, comment}; }
};

Changes Title(std::string title) {
  Changes c;
  c.title = std::move(title);
  return c;
}

TEST(WriteInfo, InPlaceWhenTheTagFits) {
  TempDir dir;
  std::string picture = Frame24("APIC", std::string("\0image/png\0\3\0", 13) + std::string(3000, 'p'));
  std::string old = Tag24(Frame24("TIT2", "\3Old") + picture + Frame24("PRIV", std::string("owner\0data", 10)), 500);
  std::string audio = Frames(20);
  std::string v1 = mpeg_fixtures::TagBlock("v1 title");
  std::string path = dir.Write("a.mp3", old + audio + v1);
  Changes c = Title("Новое название");
  c.artist = "Band";
  WriteResult r = WriteFileInfo(path, c, {});
  EXPECT_EQ(r.status, 0) << r.reason;
  EXPECT_TRUE(r.in_place);
  std::string now = ReadFile(path);
  ASSERT_EQ(now.size(), old.size() + audio.size() + 128);
  EXPECT_EQ(now.substr(old.size()), audio + v1);  // audio and ID3v1 untouched
  EXPECT_NE(now.find(picture), std::string::npos);  // the picture byte for byte
  EXPECT_NE(now.find(Frame24("PRIV", std::string("owner\0data", 10))), std::string::npos);
  auto f = Info(path);
  EXPECT_EQ(f["TITLE"] + "|" + f["ARTIST"] + "|" + f["TAGS"], "Новое название|Band|ID3v2.4 ID3v1");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.mp3"});
}

TEST(WriteInfo, ANewFileWhenTheTagGrows) {
  TempDir dir;
  std::string audio = Frames(50);
  std::string path = dir.Write("a.mp3", audio);
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  WriteResult r = WriteFileInfo(path, Title("A title"), {});
  EXPECT_EQ(r.status, 0) << r.reason;
  EXPECT_FALSE(r.in_place);
  std::string now = ReadFile(path);
  std::optional<id3v2::Header> h = id3v2::ParseHeader(now);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->major, 4);
  EXPECT_EQ(now.substr(static_cast<std::size_t>(h->total())), audio);
  EXPECT_GE(h->total(), static_cast<std::int64_t>(mp3::kNewPadding));  // room for the next edits
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.mp3"});
  // The next edit fits the padding.
  Changes more = Title("A much longer title than the first one");
  more.album = "Album";
  r = WriteFileInfo(path, more, {});
  EXPECT_TRUE(r.in_place);
  EXPECT_EQ(ReadFile(path).size(), now.size());
  EXPECT_EQ(Info(path)["TITLE"], "A much longer title than the first one");
}

TEST(WriteInfo, FieldsNotSetOrEmptyStayAndRemovingIsAsked) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", Tag24(Frame24("TIT2", "\3T") + Frame24("TPE1", "\3A") + Frame24("TALB", "\3L") +
                                                  Frame24("TRCK", std::string("\0" "3/9", 4)), 200) + Frames(5));
  Changes c;
  c.artist = "";  // a stem set to '' first: nothing is lost
  c.album = "";
  c.tracks = "12";
  c.comment = "note";
  ASSERT_EQ(WriteFileInfo(path, c, *ParseWriteOptions("remove=album")).status, 0);
  auto f = Info(path);
  EXPECT_EQ(f["TITLE"] + "|" + f["ARTIST"] + "|" + f["ALBUM"] + "|" + f["TRACK"] + "/" + f["TRACKS"] + "|" + f["COMMENT"],
            "T|A||3/12|note");
}

TEST(WriteInfo, Version23StaysUnlessAskedAnd22BecomesVersion4) {
  TempDir dir;
  std::string v23 = "ID3" + std::string("\3\0\0", 3) + Syncsafe(100) + "TIT2" + std::string("\0\0\0\4\0\0", 6) + "\0Old" +
                    std::string(76, '\0');
  std::string path = dir.Write("a.mp3", v23 + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, Title("Жизнь"), {}).status, 0);  // not Latin-1: UTF-16 with a BOM
  std::string now = ReadFile(path);
  EXPECT_EQ(now[3], '\3');
  EXPECT_NE(now.find(std::string("TIT2\0\0\0\x0D\0\0\x01\xFF\xFE", 13)), std::string::npos);
  EXPECT_EQ(Info(path)["TITLE"], "Жизнь");
  ASSERT_EQ(WriteFileInfo(path, Title("Latin"), *ParseWriteOptions("v24")).status, 0);
  EXPECT_EQ(ReadFile(path)[3], '\4');
  EXPECT_EQ(Info(path)["TITLE"], "Latin");

  std::string v22body = std::string("TT2\0\0\6\0Title", 12) + std::string("TP1\0\0\5\0Band", 11) +
                        std::string("TCO\0\0\5\0(17)", 11) + std::string("RVA\0\0\4abcd", 10);
  std::string v22 = "ID3" + std::string("\2\0\0", 3) + Syncsafe(static_cast<std::uint32_t>(v22body.size())) + v22body;
  path = dir.Write("b.mp3", v22 + Frames(5));
  ASSERT_EQ(WriteFileInfo(path, Title("New"), {}).status, 0);
  now = ReadFile(path);
  EXPECT_EQ(now[3], '\3');  // RVA has an equivalent up to 2.3 only: 2.3, nothing lost
  auto f = Info(path);
  EXPECT_EQ(f["TITLE"] + "|" + f["ARTIST"] + "|" + f["GENRE"], "New|Band|Rock");
  EXPECT_NE(now.find(std::string("RVAD\0\0\0\4\0\0abcd", 14)), std::string::npos);
}

// A footer repeats the header at the tag's end: writing in place would
// leave it where the old tag ended, so the tag is written anew.
// Some taggers write 2.4 frame sizes as plain numbers. A rewrite keeps
// them plain while the reader can still tell (a size with a byte of 0x80
// or more); where it could not, every size is written as 2.4 has it.
TEST(WriteInfo, ATagOfPlainSizes) {
  TempDir dir;
  auto plain = [](std::string_view id, std::string_view body) {
    return std::string(id) + mpeg_fixtures::Be32(static_cast<std::uint32_t>(body.size())) + std::string(2, '\0') + std::string(body);
  };
  for (std::size_t picture_size : {200u, 256u}) {
    SCOPED_TRACE(picture_size);
    const std::string picture = std::string("\0image/png\0\3\0", 13) + std::string(picture_size - 13, 'p');
    const std::string path = dir.Write("a.mp3", mpeg_fixtures::Tag(4, plain("TIT2", "\3Old") + plain("APIC", picture), 100) + Frames(5));
    Changes values = Title("New");
    values.artist = "A new frame";
    const WriteResult r = WriteFileInfo(path, values, {});
    ASSERT_EQ(r.status, 0) << r.reason;
    const std::string now = ReadFile(path);
    const bool stays_plain = picture_size == 200;
    EXPECT_NE(now.find(stays_plain ? plain("APIC", picture) : Frame24("APIC", picture)), std::string::npos);
    EXPECT_NE(now.find(stays_plain ? plain("TIT2", "\3New") : Frame24("TIT2", "\3New")), std::string::npos);
    const std::map<std::string, std::string> got = Info(path);
    EXPECT_EQ(got.at("TITLE"), "New");
    EXPECT_EQ(got.at("ARTIST"), "A new frame");
    ReadOptions pictures;
    pictures.pictures = true;
    const FileInfo info = ReadFileInfo(path, pictures);
    const std::map<std::string, std::string> lists(info.lists.begin(), info.lists.end());
    EXPECT_EQ(lists.at("PICTURE.1.SIZE"), std::to_string(picture_size - 13));
  }
  // The picture gone, every size reads the same either way.
  const std::string path = dir.path() + "/a.mp3";
  WriteOptions no_pictures;
  no_pictures.remove = {"PICTURES"};
  ASSERT_EQ(WriteFileInfo(path, Title("Newer"), no_pictures).status, 0);
  EXPECT_EQ(Info(path).at("TITLE"), "Newer");
  EXPECT_EQ(Info(path).at("ARTIST"), "A new frame");
}

TEST(WriteInfo, ATagWithAFooterIsRewritten) {
  TempDir dir;
  std::string body = Frame24("TIT2", "\3Old") + std::string(400, '\0');
  std::string size = Syncsafe(static_cast<std::uint32_t>(body.size()));
  std::string tag = "ID3" + std::string("\4\0\x10", 3) + size + body + "3DI" + std::string("\4\0\x10", 3) + size;
  std::string path = dir.Write("a.mp3", tag + Frames(10));
  WriteResult r = WriteFileInfo(path, Title("New"), {});
  EXPECT_EQ(r.status, 0) << r.reason;
  EXPECT_FALSE(r.in_place);
  std::string now = ReadFile(path);
  std::optional<id3v2::Header> h = id3v2::ParseHeader(now);
  ASSERT_TRUE(h);
  EXPECT_EQ(now.substr(static_cast<std::size_t>(h->total())), Frames(10));
  EXPECT_EQ(Info(path)["TITLE"], "New");
}

TEST(WriteInfo, TheId3v1Options) {
  TempDir dir;
  std::string audio = Frames(5);
  std::string old_v1 = mpeg_fixtures::TagBlock("Old v1");
  Changes c = Title("Лучшие песни");
  c.artist = "Café";
  c.track = "5";
  c.genre = "Rock";
  c.comment = "A note";
  // Kept exactly by default.
  std::string path = dir.Write("a.mp3", audio + old_v1);
  ASSERT_EQ(WriteFileInfo(path, c, {}).status, 0);
  EXPECT_EQ(ReadFile(path).substr(ReadFile(path).size() - 128), old_v1);
  // Written in Windows-1251: the Cyrillic as it is, é as the codepage lacks it.
  ASSERT_EQ(WriteFileInfo(path, c, *ParseWriteOptions("V1=1251")).status, 0);
  std::string v1 = ReadFile(path).substr(ReadFile(path).size() - 128);
  EXPECT_EQ(v1.substr(0, 15), "TAG\xCB\xF3\xF7\xF8\xE8\xE5 \xEF\xE5\xF1\xED\xE8");
  EXPECT_EQ(v1.substr(33, 5), std::string("Caf?\0", 5));
  EXPECT_EQ(v1.substr(97, 7), std::string("A note\0", 7));
  EXPECT_EQ(v1.substr(125, 3), std::string("\0\5\x11", 3));  // track 5, genre 17
  // Latin-1 keeps é and turns Cyrillic into "?".
  ASSERT_EQ(WriteFileInfo(path, c, *ParseWriteOptions("v1")).status, 0);
  v1 = ReadFile(path).substr(ReadFile(path).size() - 128);
  EXPECT_EQ(v1.substr(3, 6), "?????\x3F");
  EXPECT_EQ(v1.substr(33, 4), "Caf\xE9");
  // The same block again: nothing to write.
  std::string before = ReadFile(path);
  WriteResult again = WriteFileInfo(path, c, *ParseWriteOptions("v1"));
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.unchanged);
  EXPECT_EQ(ReadFile(path), before);
  // Removed.
  ASSERT_EQ(WriteFileInfo(path, c, *ParseWriteOptions("nov1")).status, 0);
  EXPECT_EQ(Info(path)["TAGS"], "ID3v2.4");
  EXPECT_FALSE(ParseWriteOptions("v1=utf8"));
  EXPECT_FALSE(ParseWriteOptions("v23"));
}

// A tagger that appended its ID3v1 block again leaves two: asked for no
// block, the file has none (the one before the last would show instead,
// with a removed year still in it), and the audio before them stays.
TEST(WriteInfo, NoId3v1BlockMeansNoneOfTheStackedOnes) {
  TempDir dir;
  const std::string audio = Frames(5);
  const std::string stacked = mpeg_fixtures::TagBlock("First", "", "", "1999") + mpeg_fixtures::TagBlock("Second", "", "", "2001");
  const std::string tagged = Tag24(Frame24("TIT2", std::string("\3T", 2)), 64);
  struct Case {
    const char* name;
    std::string file;
    const char* options;
    std::string expected;
  };
  const Case cases[] = {
      {"only the blocks change", tagged + audio + stacked, "nov1", tagged + audio},
      {"a new tag and no block", audio + stacked, "nov1 remove=YEAR", ""},
      {"kept: the last block only is the file's", audio + stacked, "v1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("a.mp3", c.file);
    Changes ch;
    ch.title = std::string(c.options) == "v1" ? "New" : "";
    ASSERT_EQ(WriteFileInfo(path, ch, *ParseWriteOptions(c.options)).status, 0);
    std::string now = ReadFile(path);
    if (!c.expected.empty()) {
      EXPECT_EQ(now, c.expected);
    }
    if (std::string(c.options) == "v1") {
      EXPECT_EQ(now.substr(now.size() - 256, 128), stacked.substr(0, 128));
      EXPECT_EQ(Info(path)["TAGS"], "ID3v2.4 ID3v1");
    } else {
      EXPECT_EQ(now.substr(now.size() - audio.size()), audio);
      EXPECT_EQ(Info(path)["TAGS"].find("ID3v1"), std::string::npos);
      EXPECT_EQ(Info(path)["YEAR"], "");
    }
  }
}

// noid3v2 takes every ID3v2 tag off an MP3 file (two stacked ones too) and
// nothing else: the audio and the ID3v1 block keep their bytes, or the
// block takes the call's fields where v1 asks for it.
TEST(WriteInfo, NoId3v2RemovesEveryTagAtTheStart) {
  TempDir dir;
  const std::string audio = Frames(5);
  const std::string first = Tag24(Frame24("TIT2", std::string("\3Song", 5)), 64);
  const std::string second = Tag24(Frame24("TPE1", std::string("\3Band", 5)), 0);
  const std::string block = mpeg_fixtures::TagBlock("v1 title", "v1 artist");
  struct Case {
    const char* name;
    std::string file;
    const char* options;
    std::string expected;  // empty: the ID3v1 block made anew
  };
  const Case cases[] = {
      {"one tag", first + audio + block, "noid3v2", audio + block},
      {"two tags", first + second + audio, "noid3v2", audio},
      {"and the block", first + audio + block, "noid3v2 nov1", audio},
      {"the block takes the fields", first + audio + block, "noid3v2 v1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("a.mp3", c.file);
    Changes ch;
    ch.artist = "New artist";
    ASSERT_EQ(WriteFileInfo(path, ch, *ParseWriteOptions(c.options)).status, 0);
    const std::string now = ReadFile(path);
    if (!c.expected.empty()) {
      EXPECT_EQ(now, c.expected);
      continue;
    }
    EXPECT_EQ(now.substr(0, audio.size()), audio);
    EXPECT_EQ(Info(path)["TAGS"], "ID3v1");
    EXPECT_EQ(Info(path)["TITLE"] + "|" + Info(path)["ARTIST"], "Song|New artist");
  }
  // A file without a tag: nothing to remove, nothing added.
  const std::string bare = dir.Write("b.mp3", audio);
  EXPECT_TRUE(WriteFileInfo(bare, Changes{}, *ParseWriteOptions("noid3v2")).unchanged);
  EXPECT_EQ(ReadFile(bare), audio);
}

// An APEv2 tag (before the ID3v1 block, as foobar2000 leaves it) is read
// below the ID3v2 tag and above the block, by the reader and the writer
// alike: read and written back changes nothing, a new value goes into the
// ID3v2 tag with the APEv2 tag kept byte for byte, and a removal the APEv2
// tag would undo is refused.
TEST(WriteInfo, AnApeTagIsReadAndKept) {
  TempDir dir;
  auto le = [](std::uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; };
  std::string items;
  for (auto [key, value] : {std::pair<std::string, std::string>{"Album", "Ape album"}, {"Artist", std::string("One\0Two", 7)}})
    items += le(static_cast<std::uint32_t>(value.size())) + le(0) + key + '\0' + value;
  const std::string footer = "APETAGEX" + le(2000) + le(static_cast<std::uint32_t>(items.size() + 32)) + le(2) + le(0) + std::string(8, '\0');
  const std::string ape = items + footer;
  const std::string file = Tag24(Frame24("TIT2", std::string("\3Song", 5)), 64) + Frames(5) + ape +
                           mpeg_fixtures::TagBlock("v1 title", "v1 artist", "v1 album", "1999");
  const std::string path = dir.Write("a.mp3", file);
  std::map<std::string, std::string> info = Info(path);
  EXPECT_EQ(info["TITLE"] + "|" + info["ARTIST"] + "|" + info["ALBUM"] + "|" + info["YEAR"], "Song|One; Two|Ape album|1999");
  EXPECT_EQ(info["TAGS"], "ID3v2.4 APEv2 ID3v1");
  // Read and written back.
  FieldValues back;
  for (std::size_t i = 0; i < kNamedCount; ++i) back[i] = info[std::string(kNamedNames[i])];
  WriteResult again = WriteFileInfo(path, back, {});
  EXPECT_EQ(again.status, 0);
  EXPECT_TRUE(again.unchanged);
  EXPECT_EQ(ReadFile(path), file);
  // A new album and artists: in the ID3v2 tag and in the APEv2 tag's items
  // where they were, the cover art item byte for byte.
  const std::string cover_item =
      le(11) + le(2) + std::string("Cover Art (Front)") + '\0' + std::string("c.jpg\0\xFF\xD8\xFF\xE0\x01", 11);
  const std::string all = items + cover_item;
  const std::string with_cover = Tag24(Frame24("TIT2", std::string("\3Song", 5)), 64) + Frames(5) + all + "APETAGEX" +
                                 le(2000) + le(static_cast<std::uint32_t>(all.size() + 32)) + le(3) + le(0) +
                                 std::string(8, '\0') + mpeg_fixtures::TagBlock("v1 title");
  ASSERT_EQ(WriteFileInfo(path, Changes{}, *ParseWriteOptions("remove=ALBUM")).status, 0);
  EXPECT_EQ(Info(path)["ALBUM"], "") << "removed from every tag";
  std::string now = ReadFile(path);
  EXPECT_EQ(now.find("Ape album"), std::string::npos);
  const std::string cover_path = dir.Write("c.mp3", with_cover);
  WriteRequest request;
  request.values[static_cast<std::size_t>(Named::kAlbum)] = "New album";
  request.lists[static_cast<std::size_t>(Named::kArtist)] = std::vector<std::string>{"Three", "Four"};
  ASSERT_EQ(WriteFileInfo(cover_path, request, {}).status, 0);
  now = ReadFile(cover_path);
  std::optional<ape::Tag> tag;
  {
    RandomAccessFile f(cover_path);
    tag = ape::Read(f, static_cast<std::int64_t>(now.size()) - 128, 0);
  }
  ASSERT_TRUE(tag);
  EXPECT_EQ(*tag->fields.value[static_cast<std::size_t>(id3v2::Field::kAlbum)], "New album");
  EXPECT_EQ(*tag->fields.value[static_cast<std::size_t>(id3v2::Field::kArtist)], "Three; Four");
  EXPECT_EQ(tag->items.size(), 3u);
  EXPECT_NE(now.find(cover_item), std::string::npos);
  EXPECT_EQ(now.substr(now.size() - 128), mpeg_fixtures::TagBlock("v1 title"));
  std::map<std::string, std::string> shown = Info(cover_path);
  EXPECT_EQ(shown["ALBUM"] + "|" + shown["ARTIST"], "New album|Three; Four");
  // Read and written back, nothing more changes.
  FieldValues same;
  for (std::size_t i = 0; i < kNamedCount; ++i) same[i] = shown[std::string(kNamedNames[i])];
  EXPECT_TRUE(WriteFileInfo(cover_path, same, {}).unchanged);
}

// "TAG" inside an APEv2 tag 128 bytes before the ID3v1 block is the APEv2
// tag's bytes, no block stacked before the last: nov1 cuts the block alone.
TEST(WriteInfo, TagInsideAnApeTagIsNoStackedBlock) {
  TempDir dir;
  auto le = [](std::uint32_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)}; };
  // An item whose value puts "TAG" 128 bytes before the block (the second
  // item and the footer take the last 51).
  std::string value = std::string(40, 'n') + "TAG" + std::string(74, 'n');
  std::string items = le(static_cast<std::uint32_t>(value.size())) + le(0) + "Note" + '\0' + value;
  items += le(5) + le(0) + "Album" + '\0' + "Apeal";
  const std::string footer = "APETAGEX" + le(2000) + le(static_cast<std::uint32_t>(items.size() + 32)) + le(2) + le(0) + std::string(8, '\0');
  const std::string ape = items + footer;
  const std::string audio = Frames(5);
  const std::string file = audio + ape + mpeg_fixtures::TagBlock("v1 title");
  ASSERT_EQ(file.substr(file.size() - 256, 3), "TAG");
  const std::string path = dir.Write("a.mp3", file);
  EXPECT_EQ(Info(path)["ALBUM"], "Apeal");
  ASSERT_EQ(WriteFileInfo(path, Changes{}, *ParseWriteOptions("nov1")).status, 0);
  EXPECT_EQ(ReadFile(path), audio + ape);
}

// A FLAC, Ogg or MP4 file with an ID3v2 tag put in front is read by its
// own tags, and written by its own writer: never into the ID3v2 tag, where
// a value would not read back. Here the container after the mark is
// damaged, so the write is refused and the file left as it is.
TEST(WriteInfo, OtherContainersBehindAnId3v2TagAreNotWrittenAsMp3) {
  TempDir dir;
  const std::string tag = Tag24(Frame24("TIT2", std::string("\3Old", 4)), 64);
  const std::pair<std::string, int> containers[] = {
      {std::string("fLaC") + std::string(200, '\0'), 11},
      {std::string("OggS") + std::string(200, '\0'), 11},
      {std::string("\0\0\0\x14" "ftypM4A ", 12) + std::string(200, '\0'), 11},
  };
  for (const auto& [body, status] : containers) {
    SCOPED_TRACE(body.substr(0, 8));
    // With the tag in front, and without (MPEG frames after the mark).
    for (const std::string& file : {tag + body + Frames(5), body + Frames(5)}) {
      const std::string path = dir.Write("a.mp3", file);
      WriteResult r = WriteFileInfo(path, Title("New"), {});
      EXPECT_EQ(r.status, status) << r.reason;
      EXPECT_EQ(ReadFile(path), file);
    }
  }
}

// A frame whose values include empty ones (artists "A", "", "B" as a tagger
// left them): read with its list and written back, nothing changes.
TEST(WriteInfo, AListWithEmptyValuesReadAndWrittenBackIsNoChange) {
  TempDir dir;
  const std::string file = Tag24(Frame24("TPE1", std::string("\3A\0\0B", 5)), 64) + Frames(5);
  const std::string path = dir.Write("a.mp3", file);
  ReadOptions options;
  options.lists = true;
  WriteRequest back;
  std::vector<std::string> artists;
  for (const auto& [name, value] : ReadFileInfo(path, options).lists)
    if (name.rfind("ARTIST.", 0) == 0 && name != "ARTIST.0") artists.push_back(value);
  ASSERT_EQ(artists.size(), 3u);
  back.lists[static_cast<std::size_t>(Named::kArtist)] = artists;
  WriteResult r = WriteFileInfo(path, back, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.unchanged);
  EXPECT_EQ(ReadFile(path), file);
}

TEST(WriteInfo, RefusalsChangeNothing) {
  TempDir dir;
  const struct {
    const char* what;
    std::string bytes;
    Changes changes;
    int status;
  } rows[] = {
      {"invalid UTF-8", Frames(5), Title("bad \xC0\xAF"), 6},
      {"invalid UTF-8 before a valid value", Frames(5), [] {
         Changes c = Title("bad \xC0\xAF");
         c.artist = "fine";
         return c;
       }(), 6},
      {"a file of zero bytes", "", Title("x"), 10},
      {"not MPEG at all", std::string(5000, 't'), Title("x"), 10},
      {"RIFF/WAVE", "RIFF" + std::string(4, '\0') + "WAVE" + "fmt " + std::string("\x10\0\0\0", 4) +
                        std::string(16, '\1') + "data" + std::string(4, '\0') + Frames(5),
       Title("x"), 10},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string path = dir.Write("x.mp3", r.bytes);
    EXPECT_EQ(WriteFileInfo(path, r.changes, {}).status, r.status);
    EXPECT_EQ(ReadFile(path), r.bytes);
  }
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Names that are no audio file: the status, and nothing opened for long.
  const struct {
    std::string name;
    int status;
  } names[] = {
      {dir.path() + "/none.mp3", 2}, {dir.path() + "/x.mp3/below", 2}, {"", 2},
      {dir.path() + std::string("/x.mp3\0z", 8), 2},  // a zero byte would name a shorter file
      {dir.path(), 3}, {fifo, 3}, {"/dev/null", 3},
  };
  for (const auto& n : names) EXPECT_EQ(WriteFileInfo(n.name, Title("x"), {}).status, n.status) << n.name;
  ::unlink(fifo.c_str());
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"x.mp3"});
}

TEST(WriteInfo, LinksStayLinks) {
  TempDir dir;
  std::string audio = Frames(5);
  std::string path = dir.Write("real.mp3", audio);
  std::string link = dir.path() + "/link.mp3";
  ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
  ASSERT_EQ(WriteFileInfo(link, Title("Through a link"), {}).status, 0);
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Info(path)["TITLE"], "Through a link");
  // A file with another hard link: changed in place, never split; when the
  // tag must grow, refused.
  std::string hard = dir.path() + "/hard.mp3";
  ASSERT_EQ(::link(path.c_str(), hard.c_str()), 0);
  ASSERT_EQ(WriteFileInfo(hard, Title("Both names"), {}).status, 0);
  EXPECT_EQ(Info(path)["TITLE"], "Both names");
  std::string before = ReadFile(path);
  EXPECT_EQ(WriteFileInfo(hard, Title(std::string(3000, 'x')), {}).status, 9);
  EXPECT_EQ(ReadFile(path), before);
}

TEST(WriteOptions, WordsAsUsersTypeThem) {
  const struct {
    const char* text;
    bool ok;
  } rows[] = {
      {"", true},         {"  V24   NOV1 ", true}, {"v1=cp866", true},   {"v1=KOI8-R", true},  {"v1=latin1", true},
      {"v1=utf8", false}, {"v1=", false},          {"how=koi8r", true},  {"how=866", true},    {"how=1251", true},
      {"how=Latin1", true}, {"how=AUTO", true},    {"how=utf16", false}, {"remove=,title,", true}, {"remove=Comment,PRIV", true},
      {"remove=titel", false}, {"remove=1ABC", false}, {"v23", false}, {"how=utf8", true}, {"how=ISO-8859-1", true},
      {"how=auto=1251", true}, {"how=auto=KOI8-R", true}, {"how=auto=latin1", true}, {"how=auto=utf8", false},
      {"how=auto=", false}, {"v1=iso-8859-1", true},
  };
  for (const auto& r : rows) EXPECT_EQ(ParseWriteOptions(r.text).has_value(), r.ok) << r.text;
  WriteOptions o = *ParseWriteOptions("remove=,title,PRIV how=866");
  EXPECT_EQ(o.remove, (std::vector<std::string>{"TITLE", "PRIV"}));
  EXPECT_EQ(o.how, id3v2::EightBit::kCp866);
  EXPECT_EQ(ParseWriteOptions("how=auto=koi8r")->how, id3v2::EightBit::kFileKoi8);
  EXPECT_EQ(ParseWriteOptions("how=auto=1")->how, id3v2::EightBit::kFileWin1251);
  EXPECT_EQ(ParseWriteOptions("how=utf-8")->how, id3v2::EightBit::kUtf8);
}

// The ID3v1 fields as mpgReadInfo shows them, and the block written from
// fields.
TEST(WriteInfo, Id3v1FieldsBothWays) {
  std::string block = mpeg_fixtures::TagBlock("\t Title \t", " ", "", "1999", "note", 17);
  id3v2::TagFields v1 = id3v1::Read(block, id3v2::EightBit::kLatin1);
  EXPECT_EQ(*v1[id3v2::Field::kTitle], "Title");
  EXPECT_FALSE(v1[id3v2::Field::kArtist]);
  EXPECT_FALSE(id3v1::IsV11(block));
  block[126] = 5;
  EXPECT_TRUE(id3v1::IsV11(block));
  block[125] = 'x';
  EXPECT_FALSE(id3v1::IsV11(block));
  id3v2::TagFields v2;
  v2[id3v2::Field::kTrack] = " 005 / 012 ";
  NamedFields shown = id3::Show(v2, v1);
  EXPECT_EQ(shown[Named::kTrack] + "|" + shown[Named::kTracks], "5|12");
  v2[id3v2::Field::kTrack] = "A/B";
  shown = id3::Show(v2, v1);
  EXPECT_EQ(shown[Named::kTrack] + "|" + shown[Named::kTracks], "A|B");
  shown[Named::kTrack] = "300";  // no ID3v1.1 byte holds it
  EXPECT_EQ(id3v1::Make(shown, 0)[126], '\0');
  shown[Named::kTrack] = "7";
  EXPECT_EQ(id3v1::Make(shown, 0).substr(125, 2), std::string("\0\7", 2));
}

// A 2.2 tag is converted for any change: to 2.3 where it holds frames that
// exist only up to 2.3 (TSI, the audio's size), else to 2.4. Made 2.3,
// each frame the change does not name keeps its bytes, a text's
// terminator too (2.3 reads it as 2.2 does); made 2.4, the terminator
// goes, or it would read as a second value.
TEST(WriteInfo, A22TagConvertedKeepsWhatItsVersionReads) {
  TempDir dir;
  using mpeg_fixtures::Frame;
  const std::string frames = Frame(2, "TT2", std::string("\0Title", 6)) + Frame(2, "TP1", std::string("\0Band\0", 6)) +
                             Frame(2, "TYE", std::string("\0" "1988", 5));
  const struct {
    std::string tag;
    int major;
    std::string band;  // TPE1's body afterwards
  } rows[] = {
      {mpeg_fixtures::Tag(2, frames + Frame(2, "TSI", std::string("\0" "1251\0", 6))), 3, std::string("\0Band\0", 6)},
      {mpeg_fixtures::Tag(2, frames), 4, std::string("\0Band", 5)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.major);
    const std::string path = dir.Write("a.mp3", row.tag + Frames(3));
    WriteRequest r;
    r.values[static_cast<std::size_t>(Named::kTitle)] = "New";
    ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
    const std::string now = ReadFile(path);
    EXPECT_EQ(now[3], row.major);
    const std::size_t tpe1 = now.find("TPE1");
    ASSERT_NE(tpe1, std::string::npos);
    EXPECT_EQ(static_cast<unsigned char>(now[tpe1 + 7]), row.band.size());
    EXPECT_EQ(now.substr(tpe1 + 10, row.band.size()), row.band);
    std::map<std::string, std::string> info = Info(path);
    EXPECT_EQ(info["TITLE"] + "|" + info["ARTIST"] + "|" + info["YEAR"], "New|Band|1988");
  }
}

// The ways a write goes that the usual files do not take.
TEST(WriteInfo, RarerWays) {
  TempDir dir;
  // A footer flag with no footer: the tag's end is past the file's.
  std::string frames = Frame24("TIT2", "\3T");
  std::string footless = "ID3" + std::string("\4\0\x10", 3) + Syncsafe(static_cast<std::uint32_t>(frames.size())) + frames;
  std::string path = dir.Write("a.mp3", footless);
  EXPECT_EQ(WriteFileInfo(path, Title("x"), {}).status, 11);
  EXPECT_EQ(ReadFile(path), footless);
  // A frame to remove that is not there: nothing to do.
  path = dir.Write("b.mp3", Tag24(Frame24("TIT2", "\3T"), 20) + Frames(3));
  EXPECT_TRUE(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=PRIV")).unchanged);
  // 2.4 asked of a 2.2 tag holding a frame that 2.4 does not have.
  std::string v22 = "ID3" + std::string("\2\0\0", 3) + Syncsafe(18) + std::string("TT2\0\0\2\0T", 8) +
                    std::string("RVA\0\0\4\3\x10" "ab", 10);
  path = dir.Write("c.mp3", v22 + Frames(3));
  WriteResult r = WriteFileInfo(path, Title("x"), *ParseWriteOptions("v24"));
  EXPECT_EQ(r.status, 12);
  EXPECT_NE(r.reason.find("ID3v2.4 equivalent: RVAD"), std::string::npos) << r.reason;
  // Removals in an ID3v1.1 block: TRACKS has no place there, the comment
  // leaves the track byte.
  std::string v11 = mpeg_fixtures::TagBlock("t", "a", "", "", "note");
  v11[125] = '\0';
  v11[126] = 9;
  path = dir.Write("d.mp3", Frames(3) + v11);
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=comment,tracks")).status, 0);
  std::string now = ReadFile(path);
  EXPECT_EQ(now.substr(now.size() - 128 + 97), std::string(29, '\0') + "\x09" + now.substr(now.size() - 1));
  EXPECT_EQ(Info(path)["COMMENT"] + "|" + Info(path)["TRACK"], "|9");
  // TRACKS removed has no place in the ID3v1 block; a comment removed from a
  // block without a track byte takes the whole field.
  path = dir.Write("d2.mp3", Tag24(Frame24("TRCK", "\3" "5/12"), 20) + Frames(3) + mpeg_fixtures::TagBlock("t", "a", "", "", "note"));
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=tracks,comment")).status, 0);
  now = ReadFile(path);
  EXPECT_EQ(now.substr(now.size() - 128 + 97, 30), std::string(30, '\0'));
  EXPECT_EQ(Info(path)["TRACK"] + "|" + Info(path)["TRACKS"], "5|");
  // Frames to remove from a file without an ID3v2 tag: nothing to do.
  path = dir.Write("d3.mp3", Frames(3));
  EXPECT_TRUE(WriteFileInfo(path, FieldValues{}, *ParseWriteOptions("remove=PRIV")).unchanged);
  // A longer title before a picture larger than what is written in place:
  // a new file, the picture copied in pieces.
  std::string picture = Frame24("APIC", std::string("\0image/png\0\3\0", 13) + std::string(kMaxInPlace + 1000, 'p'));
  path = dir.Write("e.mp3", Tag24(Frame24("TIT2", "\3Old") + picture, 100) + Frames(3));
  r = WriteFileInfo(path, Title("New and longer"), {});
  EXPECT_EQ(r.status, 0) << r.reason;
  EXPECT_FALSE(r.in_place);
  EXPECT_NE(ReadFile(path).find(picture), std::string::npos);
  // A long name of two-byte letters: the temporary name is cut between them.
  std::string name = "x";
  while (name.size() < 248) name += "Ж";
  name += ".mp3";
  path = dir.Write(name, Frames(3));
  EXPECT_EQ(WriteFileInfo(path, Title("x"), {}).status, 0);
}

// A rewrite keeps what the file system holds beside the bytes: the new
// file's temporary name fits any name's length, and extended attributes
// (user fields, access lists) come over, or the write is refused.
TEST(WriteInfo, LongNamesAndExtendedAttributesSurviveARewrite) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".mp3";  // 255 bytes, the most a name may have
  std::string path = dir.Write(name, Frames(5));
  ASSERT_EQ(::setxattr(path.c_str(), "user.rating", "5 stars", 7, 0), 0);
  WriteResult r = WriteFileInfo(path, Title("x"), {});
  ASSERT_EQ(r.status, 0) << r.reason;
  EXPECT_FALSE(r.in_place);
  char value[16] = {};
  EXPECT_EQ(::getxattr(path.c_str(), "user.rating", value, sizeof value), 7);
  EXPECT_STREQ(value, "5 stars");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  // A name of bytes that continue a character, to its first: the temporary
  // name keeps none of it rather than cut a character.
  const std::string odd = std::string(251, '\x80') + ".mp3";
  const std::string odd_path = dir.Write(odd, Frames(5));
  ASSERT_EQ(WriteFileInfo(odd_path, Title("x"), {}).status, 0);
  EXPECT_EQ(Names(dir.path()).size(), 2u);
  ::unlink(odd_path.c_str());
  // A security label is the system's to give a new file: not carried (where
  // one can be set at all), and not a reason to refuse.
  if (::setxattr(path.c_str(), "security.sonotag-test", "x", 1, 0) == 0) {
    ASSERT_EQ(WriteFileInfo(path, Title(std::string(2500, 's')), {}).status, 0);
    EXPECT_EQ(::getxattr(path.c_str(), "security.sonotag-test", value, sizeof value), -1);
    EXPECT_EQ(::getxattr(path.c_str(), "user.rating", value, sizeof value), 7);
  }

  // An attribute that cannot be set on the new file: refused, nothing lost.
  // Which call sets it is found on a copy first.
  std::string before = ReadFile(path);
  std::string copy = dir.Write("copy.mp3", before);
  ASSERT_EQ(::setxattr(copy.c_str(), "user.rating", "5 stars", 7, 0), 0);
  testing_support::FaultyFiles files;
  int calls = 0, at = 0;
  files.before = [&](testing_support::FileCall call, int) {
    ++calls;
    if (call == testing_support::FileCall::kSetxattr && at == 0) at = calls;
  };
  ASSERT_EQ(WriteFileInfo(copy, Title(std::string(8000, 'y')), {}).status, 0);
  ::unlink(copy.c_str());
  files.before = nullptr;
  ASSERT_NE(at, 0);
  files.Arm({at, EPERM});
  r = WriteFileInfo(path, Title(std::string(8000, 'y')), {});
  files.Disarm();
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.reason, "cannot carry the extended attribute user.rating: Operation not permitted");
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});
  // An attribute removed by another program between its listing and its
  // reading is not there to carry: the write goes on.
  files.Arm({at - 1, ENODATA});  // the call before the setting reads the value
  r = WriteFileInfo(path, Title(std::string(8000, 'y')), {});
  files.Disarm();
  EXPECT_EQ(r.status, 0) << r.reason;
  EXPECT_EQ(files.struck(), testing_support::FileCall::kGetxattr);
  // One that cannot be read: refused.
  ASSERT_EQ(::setxattr(path.c_str(), "user.rating", "5 stars", 7, 0), 0);
  before = ReadFile(path);
  bool struck = false;
  files.before = [&](testing_support::FileCall call, int) {
    if (call == testing_support::FileCall::kGetxattr && !struck) {
      struck = true;
      files.Arm({.at = 1, .error = EIO});
    }
  };
  r = WriteFileInfo(path, Title(std::string(20000, 'z')), {});
  files.Disarm();
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.reason, "cannot write: Input/output error");
  EXPECT_EQ(ReadFile(path), before);
}

// Another program changes the file at the last moment before the writer
// would replace it (by rename) or write over its tag (in place).
// A user may not give a file away: another owner's file rewritten becomes
// the writer's, in the old group where the system lets it, else in the
// writer's own; any other failure to set them refuses the write.
TEST(WriteInfo, TheOwnerAndGroupAsFarAsTheSystemLetsThem) {
  TempDir dir;
  struct Case {
    int owner_error, group_error, status;
  };
  for (const Case& c : {Case{EPERM, 0, 0}, Case{EPERM, EPERM, 0}, Case{EPERM, EIO, 7}, Case{EIO, 0, 7}}) {
    SCOPED_TRACE(std::to_string(c.owner_error) + " " + std::to_string(c.group_error));
    const std::string old = Frames(10);
    const std::string path = dir.Write("a.mp3", old);
    testing_support::FaultyFiles files;
    files.before = [&](testing_support::FileCall call, int n) {
      if (call != testing_support::FileCall::kFchown) return;
      const int error = n == 1 ? c.owner_error : c.group_error;
      if (error != 0) files.Arm({.at = 1, .error = error});
    };
    const WriteResult r = WriteFileInfo(path, Title("Grown"), {});
    files.before = nullptr;
    files.Disarm();
    EXPECT_EQ(r.status, c.status) << r.reason;
    EXPECT_EQ(files.count(testing_support::FileCall::kFchown), c.owner_error == EPERM ? 2 : 1);
    EXPECT_EQ(Info(path).at("TITLE"), c.status == 0 ? "Grown" : "");
    if (c.status != 0) {
      EXPECT_EQ(ReadFile(path), old);
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.mp3"});
  }
}

TEST(WriteInfo, AFileChangedByAnotherProgramIsNotReplaced) {
  using testing_support::FileCall;
  const std::string tagged = Tag24(Frame24("TIT2", "\3Old"), 300) + Frames(5);
  auto append = [](const std::string& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
    ASSERT_EQ(::write(fd, "more", 4), 4);
    ::close(fd);
  };
  enum Change { kAppended, kReplaced, kRemoved, kTouched, kTouchedSecond, kShrunk, kEditedTimeKept };
  struct Row {
    const char* what;
    std::string old;
    FileCall call;  // the change comes just before this call
    int nth;
    Change change;
    const char* options = "";
    bool title = true;
  } rows[] = {
      {"rewrite, appended to", Frames(5), FileCall::kFsync, 1, kAppended},
      {"rewrite, another file renamed over it", Frames(5), FileCall::kFsync, 1, kReplaced},
      {"rewrite, removed", Frames(5), FileCall::kFsync, 1, kRemoved},
      {"in place, appended to", tagged, FileCall::kFstat, 2, kAppended},
      // Written within the same second, same size: the nanoseconds tell.
      {"in place, rewritten in the same second", tagged, FileCall::kFstat, 2, kTouched},
      {"in place, rewritten a second later", tagged, FileCall::kFstat, 2, kTouchedSecond},
      {"shrunk before it was read", tagged, FileCall::kPread, 1, kShrunk},
      {"rewrite, shrunk before the audio is copied", Frames(5), FileCall::kPread, 2, kShrunk},
      {"rewrite, removed before its name is resolved", Frames(5), FileCall::kRealpath, 1, kRemoved},
      // Edited in place by a program that puts the modification time back
      // (touch -r, eyeD3 --preserve-file-times, rsync --inplace -t): the
      // change time, which no program can set, tells.
      {"rewrite, edited with its time put back", Frames(5), FileCall::kFsync, 1, kEditedTimeKept},
      {"in place, edited with its time put back", tagged, FileCall::kFstat, 2, kEditedTimeKept},
      {"the ID3v1 block alone, appended to", tagged + mpeg_fixtures::TagBlock("v1"), FileCall::kFstat, 2, kAppended,
       "v1=1251", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::string path = dir.Write("a.mp3", row.old);
    std::string theirs = dir.Write("theirs.mp3", "their file");
    testing_support::FaultyFiles files;
    files.before = [&](FileCall call, int n) {
      if (call != row.call || n != row.nth) return;
      if (row.change == kReplaced) {
        ASSERT_EQ(::rename(theirs.c_str(), path.c_str()), 0);
      } else if (row.change == kRemoved) {
        ASSERT_EQ(::unlink(path.c_str()), 0);
      } else if (row.change == kTouched || row.change == kTouchedSecond) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        if (row.change == kTouched) st.st_mtim.tv_nsec = (st.st_mtim.tv_nsec + 1) % 1000000000;
        if (row.change == kTouchedSecond) st.st_mtim.tv_sec += 1;
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      } else if (row.change == kShrunk) {
        ASSERT_EQ(::truncate(path.c_str(), 100), 0);
      } else if (row.change == kEditedTimeKept) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, "EDIT", 4, 1000), 4);
        ::close(fd);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      } else {
        append(path);
      }
    };
    WriteResult r = WriteFileInfo(path, row.title ? Title("Never") : Changes(), *ParseWriteOptions(row.options));
    EXPECT_EQ(r.status, 8) << r.reason;
    // Theirs, whole, and nothing of ours beside it.
    std::vector<std::string> left = Names(dir.path());
    if (row.change == kRemoved) {
      EXPECT_EQ(left, std::vector<std::string>{"theirs.mp3"});
    } else {
      std::string expected = row.change == kReplaced   ? "their file"
                             : row.change == kAppended ? row.old + "more"
                             : row.change == kShrunk   ? row.old.substr(0, 100)
                             : row.change == kEditedTimeKept ? row.old.substr(0, 1000) + "EDIT" + row.old.substr(1004)
                                                       : row.old;
      EXPECT_EQ(ReadFile(path), expected);
      EXPECT_EQ(left.size(), row.change == kReplaced ? 1u : 2u);
    }
  }
}

// The folder moved away while a new file is made, and another file made
// under the old name: the old file is untouched (its times say nothing),
// but the name leads elsewhere now, and neither file is replaced.
TEST(WriteInfo, AFolderMovedAwayWhileANewFileIsMade) {
  using testing_support::FileCall;
  TempDir dir;
  const std::string music = dir.path() + "/music", moved = dir.path() + "/moved";
  ASSERT_EQ(::mkdir(music.c_str(), 0755), 0);
  const std::string path = music + "/a.mp3", old = Frames(5);
  auto write = [](const std::string& p, const std::string& bytes) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  write(path, old);
  testing_support::FaultyFiles files;
  files.before = [&](FileCall call, int n) {
    if (call != FileCall::kStat || n != 1) return;
    ASSERT_EQ(::rename(music.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkdir(music.c_str(), 0755), 0);
    write(path, "another file");
  };
  WriteResult r = WriteFileInfo(path, Title("Never"), {});
  EXPECT_EQ(r.status, 8) << r.reason;
  EXPECT_EQ(ReadFile(path), "another file");
  EXPECT_EQ(ReadFile(moved + "/a.mp3"), old);
  // The new file, made in the folder before it moved, could not be
  // removed by its old name; the next write of that file removes it.
  files.before = nullptr;
  EXPECT_EQ(Names(moved).size(), 2u);
  ASSERT_EQ(WriteFileInfo(moved + "/a.mp3", Title("Later"), {}).status, 0);
  EXPECT_EQ(Names(moved), std::vector<std::string>{"a.mp3"});
}

TEST(WriteInfo, FaultsLeaveTheOldFileOrTheNewOneWhole) {
  TempDir dir("/tmp");
  std::string old = Frames(2000);  // 834 KB: a write that takes a while
  // The file-size limit hit while the new file is written.
  std::string path = dir.Write("a.mp3", old);
  int status = testing_support::RunInChild({.file_size_limit = 100000}, [&] {
    return WriteFileInfo(path, Title("Grown"), {}).status == 7 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.mp3"});
  // ...and while a large picture is being copied into the new tag.
  std::string pictured = Tag24(Frame24("TIT2", "\3Old") + Frame24("APIC", std::string("\0image/png\0\3\0", 13) +
                                                                               std::string(3 << 20, 'p')), 10) + Frames(10);
  std::string picture_path = dir.Write("p.mp3", pictured);
  status = testing_support::RunInChild({.file_size_limit = 1500000}, [&] {
    return WriteFileInfo(picture_path, Title("A longer title"), {}).status == 7 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(picture_path), pictured);
  ::unlink(picture_path.c_str());
  // A folder the writer may not create files in (as an unprivileged user,
  // who owns the file but not the folder).
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  status = testing_support::RunInChild({.unprivileged = true}, [&] {
    return WriteFileInfo(path, Title("Grown"), {}).status == 7 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), old);

  // Killed before each of its file calls in turn, and so after each one, a
  // write that grows the tag leaves the name holding the old bytes or the
  // new ones, never anything else. The kills are placed through the table
  // of file calls: no timing is involved.
  const std::string big = Frames(6000);  // 2.5 MB: the audio goes over in several pieces
  std::string want_path = dir.Write("want.mp3", big);
  const int calls = testing_support::CountFileCalls([&] { ASSERT_EQ(WriteFileInfo(want_path, Title("Grown"), {}).status, 0); });
  std::string want = ReadFile(want_path);
  ASSERT_NE(want, big);
  int olds = 0, news = 0;
  for (int kill_at = 1; kill_at <= calls + 1; ++kill_at) {
    std::string victim = dir.Write("victim.mp3", big);
    const bool killed = testing_support::KilledBeforeCall(kill_at, [&] { WriteFileInfo(victim, Title("Grown"), {}); });
    EXPECT_EQ(killed, kill_at <= calls) << "kill before call " << kill_at;
    std::string now = ReadFile(victim);
    EXPECT_TRUE(now == big || now == want) << "killed before call " << kill_at << ": " << now.size() << " bytes";
    (now == big ? olds : news)++;
    // A killed writer may leave its new file behind (the next write of the
    // file removes it, which would move the later kills to other calls).
    for (const std::string& name : Names(dir.path()))
      if (name.rfind(".victim.mp3.snt-", 0) == 0) ::unlink((dir.path() + "/" + name).c_str());
  }
  std::fprintf(stderr, "killed before each of %d file calls: %d left the old file, %d the new one\n", calls, olds, news);
  EXPECT_GT(olds, 0);  // the kills landed before the rename...
  EXPECT_GT(news, 1);  // ...and after it
}

// The files writers left beside a file: a dead writer's go the next time
// the file is written (its lock gone, and some bytes in it or a minute
// old), a live writer's stay, and so do other files' and other names.
TEST(WriteInfo, WhatKilledWritersLeftGoesWithTheNextWrite) {
  TempDir dir;
  const std::string path = dir.Write("a.mp3", Frames(5));
  auto make = [&](const std::string& name, std::string_view bytes, int minutes_old = 0) {
    const std::string p = dir.Write(name, bytes);
    if (minutes_old > 0) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60 * minutes_old, 0}};
      EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    }
    return p;
  };
  make(".a.mp3.snt-1", "half a file");               // killed while it wrote
  make(".a.mp3.snt-2", "", 2);                        // killed before it wrote, long ago
  make(".a.mp3.snt-3", "");                           // a writer that has just made it, or just died
  const std::string live = make(".a.mp3.snt-4", "being written");
  make(".b.mp3.snt-1", "another file's");
  make(".a.mp3.snt-x", "not a writer's name");
  make(".a.mp3.snt-123456", "a name no writer of ours looks for");
  // The live writer holds its lock as a writer does.
  const int fd = ::open(live.c_str(), O_RDONLY);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  ASSERT_EQ(WriteFileInfo(path, Title("A title that makes the tag grow"), {}).status, 0);
  ::close(fd);
  std::vector<std::string> left = Names(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".a.mp3.snt-123456", ".a.mp3.snt-3", ".a.mp3.snt-4", ".a.mp3.snt-x",
                                            ".b.mp3.snt-1", "a.mp3"}));
  // A writer killed while it copies the audio of a large file: its file
  // goes with the next write.
  TempDir other;
  const std::string big = other.Write("big.mp3", Frames(6000));
  const int calls = testing_support::CountFileCalls([&] { WriteFileInfo(other.Write("copy.mp3", Frames(6000)), Title("Grown"), {}); });
  ASSERT_TRUE(testing_support::KilledBeforeCall(calls - 6, [&] { WriteFileInfo(big, Title("Grown"), {}); }));
  std::vector<std::string> names = Names(other.path());
  ASSERT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".big.mp3.snt-", 0) == 0; }), 1);
  ASSERT_EQ(WriteFileInfo(big, Title("Grown again"), {}).status, 0);
  names = Names(other.path());
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind(".big.mp3.snt-", 0) == 0; }), 0);
}

// Only files that are a dead writer's of this very name go: not one with
// another name, a link, a file with other names, another user's; on a
// file system without locks only a day-old one; one that cannot be removed
// stays, and the write goes on.
TEST(WriteInfo, WhoseFilesTheNextWriteRemoves) {
  using testing_support::FileCall;
  TempDir dir;
  auto old = [](const std::string& p, int minutes) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60 * minutes, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  const std::string path = dir.Write("a.mp3", Frames(5));
  dir.Write(".a.mp3.snt-", "no number");
  dir.Write("a.mp3.snt-666", "no dot in front");
  const std::string target = dir.Write("elsewhere", "a file a link leads to");
  ASSERT_EQ(::symlink(target.c_str(), (dir.path() + "/.a.mp3.snt-1").c_str()), 0);
  old(dir.path() + "/.a.mp3.snt-1", 60);
  const std::string linked = dir.Write(".a.mp3.snt-2", "a file with two names");
  ASSERT_EQ(::link(linked.c_str(), (dir.path() + "/second-name").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir.path() + "/.a.mp3.snt-3").c_str(), 0600), 0);  // no file at all
  dir.Write("x", "a name of one letter");
  std::vector<std::string> kept = {".a.mp3.snt-", ".a.mp3.snt-1", ".a.mp3.snt-2", ".a.mp3.snt-3", "a.mp3",
                                   "a.mp3.snt-666", "elsewhere", "second-name", "x"};
  if (::geteuid() == 0) {
    // The four names taken and none removed: the new file gets a random
    // number, and goes by rename as any other.
    const std::string theirs = dir.Write(".a.mp3.snt-4", "another user's");
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    kept.insert(kept.begin() + 4, ".a.mp3.snt-4");
  }
  ASSERT_EQ(WriteFileInfo(path, Title(std::string(3000, 'a')), {}).status, 0);
  std::vector<std::string> left = Names(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, kept);

  // Without locks: the age alone tells.
  TempDir bare;
  const std::string song = bare.Write("b.mp3", Frames(5));
  bare.Write(".b.mp3.snt-1", "an hour old");
  old(bare.path() + "/.b.mp3.snt-1", 60);
  bare.Write(".b.mp3.snt-2", "two days old");
  old(bare.path() + "/.b.mp3.snt-2", 2 * 24 * 60);
  testing_support::FaultyFiles files;
  files.before = [&](FileCall call, int n) {
    if (call == FileCall::kLock && n == 1) files.Arm({.at = 1, .error = ENOLCK, .persistent = true});
  };
  ASSERT_EQ(WriteFileInfo(song, Title(std::string(3000, 'b')), {}).status, 0);
  files.Disarm();
  left = Names(bare.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".b.mp3.snt-1", "b.mp3"}));

  ASSERT_EQ(::unlink((bare.path() + "/.b.mp3.snt-1").c_str()), 0);
  // A file whose lock another program holds (the system says EACCES or
  // EAGAIN), or that cannot be measured, is not known dead: it stays.
  for (testing_support::FileCall call : {FileCall::kLock, FileCall::kFstat}) {
    SCOPED_TRACE(testing_support::CallName(call));
    const std::string kept_temp = bare.Write(".b.mp3.snt-4", "may be a live writer's");
    int seen = 0;
    files.before = [&](FileCall c, int) {
      // The file's own measuring first, then the one beside it.
      if (c == call && ++seen == (call == FileCall::kFstat ? 2 : 1)) files.Arm({.at = 1, .error = EACCES});
    };
    const std::size_t grown = call == FileCall::kLock ? 8000 : 16000;  // a new file each time
    ASSERT_EQ(WriteFileInfo(song, Title(std::string(grown, 'd')), {}).status, 0);
    files.before = nullptr;
    EXPECT_EQ(files.struck(), call);
    files.Disarm();
    EXPECT_EQ(ReadFile(kept_temp), "may be a live writer's");
    ASSERT_EQ(::unlink(kept_temp.c_str()), 0);
  }

  // One that cannot be removed stays; the write goes on.
  bare.Write(".b.mp3.snt-3", "dead");
  bool struck = false;
  files.before = [&](FileCall call, int) {
    if (call == FileCall::kUnlink && !struck) {
      struck = true;
      files.Arm({.at = 1, .error = EACCES});
    }
  };
  ASSERT_EQ(WriteFileInfo(song, Title(std::string(30000, 'c')), {}).status, 0);
  files.Disarm();
  left = Names(bare.path());
  EXPECT_NE(std::find(left.begin(), left.end(), ".b.mp3.snt-3"), left.end());
}

}  // namespace
}  // namespace audio

namespace audio {
namespace {

// A write over the file's own bytes ends with the file's close, checked:
// a file system that writes back only then (NFS, SMB) reports a full quota
// or an I/O error there. The old bytes go back, the failure is answered.
TEST(WriteInfo, AFailingCloseAfterAWriteInPlaceGetsTheOldBytesBack) {
  using testing_support::FileCall;
  TempDir dir;
  const std::string old = Tag24(Frame24("TIT2", "\3Old"), 300) + Frames(5);
  const std::string path = dir.Write("a.mp3", old);
  testing_support::FaultyFiles files;
  bool written = false, armed = false;
  files.before = [&](FileCall call, int) {
    if (call == FileCall::kPwrite) written = true;
    if (call == FileCall::kClose && written && !armed) {
      armed = true;
      files.Arm({.at = 1, .error = EIO});
    }
  };
  WriteResult r = WriteFileInfo(path, Title("New"), {});
  EXPECT_EQ(r.status, 7) << r.reason;
  EXPECT_EQ(r.reason, "cannot write: Input/output error");
  files.Disarm();
  EXPECT_EQ(ReadFile(path), old);
}

}  // namespace
}  // namespace audio
