// Every field of a tag from a program's side: the named fields beyond the
// first eight, values one by one, every frame as a list, and pictures,
// read and written through the one model, in each version of the tag.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "mpeg/fixtures.h"
#include "audio/core/picture_request.h"
#include "audio/id3v2/frame_list.h"
#include "audio/read_info.h"
#include "audio/export_picture.h"
#include "audio/write_info.h"
#include "support/child_process.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using mpeg_fixtures::Be32;
using mpeg_fixtures::Compressed;
using mpeg_fixtures::Frame;
using mpeg_fixtures::Frames;
using mpeg_fixtures::Syncsafe;
using mpeg_fixtures::Tag;
using mpeg_fixtures::Text;
using mpeg_fixtures::Unsynchronised;
using testing_support::ReadFile;
using testing_support::TempDir;

std::map<std::string, std::string> Info(const std::string& path, std::string_view options = "full") {
  FileInfo info = ReadFileInfo(path, *ParseReadOptions(options));
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : info.values) out[std::string(k)] = v;
  for (const auto& [k, v] : info.lists) out[k] = v;
  out["result"] = std::to_string(info.status) + " " + info.reason;
  return out;
}

// What a script that reads a file with "full" and writes the stem back
// would give mpgWriteInfo.
WriteRequest AsRead(const std::string& path) {
  auto info = Info(path);
  WriteRequest r;
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    std::string name(kNamedNames[i]);
    r.values[i] = info[name];
    if (IsList(static_cast<Named>(i))) {
      std::vector<std::string> list;
      for (int k = 1; k <= std::stoi(info[name + ".0"]); ++k) list.push_back(info[name + "." + std::to_string(k)]);
      r.lists[i] = list;
    }
  }
  r.frames.emplace();
  for (int k = 1; k <= std::stoi(info["FRAME.0"]); ++k) {
    std::string at = "FRAME." + std::to_string(k) + ".";
    r.frames->push_back({info[at + "ID"], info[at + "DESC"], info[at + "LANG"], info[at + "TEXT"]});
  }
  r.pictures.emplace();
  for (int k = 1; k <= std::stoi(info["PICTURE.0"]); ++k) {
    std::string at = "PICTURE." + std::to_string(k) + ".";
    r.pictures->push_back({info[at + "TYPE"], info[at + "DESC"], std::nullopt});
  }
  return r;
}

WriteRequest Set(Named n, std::string value) {
  WriteRequest r;
  r.values[static_cast<std::size_t>(n)] = std::move(value);
  return r;
}

const std::string kJpeg = "\xFF\xD8\xFF\xE0" + std::string(2000, 'j') + "\xFF\xD9";
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(3000, 'n');

std::string Picture(int major, std::string_view mime, int type, std::string_view desc, std::string_view data) {
  return Frame(major, "APIC", std::string(1, '\0') + std::string(mime) + '\0' + static_cast<char>(type) + std::string(desc) +
                                  '\0' + std::string(data));
}

// The same fields in each version, as taggers write them.
std::string Rich(int major) {
  std::string frames;
  auto text = [&](std::string_view id, std::string_view value) { frames += Text(major, id, value); };
  if (major == 2) {
    text("TT2", "Title");
    text("TP1", std::string("A\0B", 3));
    text("TP2", "Various");
    text("TPA", "1/2");
    text("TCM", "Composer");
    text("TYE", "1988");
    text("TDA", "0105");
    text("TBP", "120");
    text("TCP", "1");
    frames += Frame(2, "ULT", std::string("\0eng\0words", 10));
    frames += Frame(2, "PIC", std::string("\0JPG\3\0", 6) + kJpeg);
  } else {
    text("TIT2", "Title");
    text("TPE1", std::string("A\0B", 3));
    text("TPE2", "Various");
    text("TPOS", "1/2");
    text("TCOM", "Composer");
    if (major == 4) {
      text("TDRC", "1988-05-01");
    } else {
      text("TYER", "1988");
      text("TDAT", "0105");
    }
    text("TBPM", "120");
    text("TCMP", "1");
    frames += Frame(major, "USLT", std::string("\0eng\0words", 10));
    frames += Frame(major, "TXXX", std::string("\0REPLAYGAIN_TRACK_GAIN\0-6.20 dB", 31));
    frames += Picture(major, "image/jpeg", 3, "Front", kJpeg);
    frames += Picture(major, "image/png", 4, "Back", kPng);
  }
  return Tag(major, frames, 200);
}

TEST(EveryField, NamedFieldsInEachVersion) {
  TempDir dir;
  for (int major : {2, 3, 4}) {
    SCOPED_TRACE(major);
    auto f = Info(dir.Write("a.mp3", Rich(major) + Frames(5)));
    EXPECT_EQ(f["ARTIST"] + "|" + f["ARTIST.0"] + "|" + f["ARTIST.1"] + "|" + f["ARTIST.2"], "A; B|2|A|B");
    EXPECT_EQ(f["ALBUMARTIST"] + "|" + f["DISC"] + "|" + f["DISCS"] + "|" + f["COMPOSER"], "Various|1|2|Composer");
    EXPECT_EQ(f["DATE"] + "|" + f["YEAR"], "1988-05-01|1988");
    EXPECT_EQ(f["BPM"] + "|" + f["COMPILATION"] + "|" + f["LYRICS"], "120|1|words");
    EXPECT_EQ(f["TITLE.0"] + "|" + f["TITLE.1"], "1|Title");
  }
}

TEST(EveryField, EachWrittenAndReadBackTheOthersKept) {
  TempDir dir;
  const struct {
    Named field;
    std::string value;
  } rows[] = {
      {Named::kAlbumArtist, "Сборник"}, {Named::kDisc, "2"},        {Named::kDiscs, "3"},
      {Named::kComposer, "Шостакович"}, {Named::kDate, "2001-02-03"}, {Named::kBpm, "98"},
      {Named::kLyrics, "слова песни"},  {Named::kCompilation, "0"},
  };
  for (int major : {3, 4}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::to_string(major) + " " + std::string(kNamedNames[static_cast<std::size_t>(r.field)]));
      std::string path = dir.Write("a.mp3", Rich(major) + Frames(5));
      auto before = Info(path);
      WriteResult w = WriteFileInfo(path, Set(r.field, r.value), {});
      ASSERT_EQ(w.status, 0) << w.reason;
      auto after = Info(path);
      EXPECT_EQ(after[std::string(kNamedNames[static_cast<std::size_t>(r.field)])], r.value);
      for (std::size_t i = 0; i < kNamedCount; ++i) {
        const Named n = static_cast<Named>(i);
        if (n == r.field || (r.field == Named::kDate && n == Named::kYear)) continue;
        EXPECT_EQ(after[std::string(kNamedNames[i])], before[std::string(kNamedNames[i])]) << kNamedNames[i];
      }
      // The lyrics keep their language and description; a 2.3 date is its
      // year and its day and month.
      if (r.field == Named::kLyrics) {
        std::string langs;
        for (int k = 1; k <= std::stoi(after["FRAME.0"]); ++k)
          if (after["FRAME." + std::to_string(k) + ".ID"] == "USLT") langs += after["FRAME." + std::to_string(k) + ".LANG"];
        EXPECT_EQ(langs, "eng");
      }
      if (r.field == Named::kDate && major == 3) {
        std::string now = ReadFile(path);
        EXPECT_NE(now.find(Text(3, "TYER", "2001")), std::string::npos);
        EXPECT_NE(now.find(Text(3, "TDAT", "0302")), std::string::npos);
      }
    }
  }
}

TEST(EveryField, ReadWithEveryListAndWrittenBackChangesNothing) {
  TempDir dir;
  for (int major : {2, 3, 4}) {
    SCOPED_TRACE(major);
    std::string bytes = Rich(major) + Frames(5);
    std::string path = dir.Write("a.mp3", bytes);
    WriteResult w = WriteFileInfo(path, AsRead(path), {});
    EXPECT_EQ(w.status, 0) << w.reason;
    EXPECT_TRUE(w.unchanged);
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

TEST(EveryField, ValuesOneByOne) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", Rich(4) + Frames(5));
  // The list changed, the joined value as read: the list is written.
  WriteRequest r = AsRead(path);
  r.lists[static_cast<std::size_t>(Named::kArtist)] = std::vector<std::string>{"A", "B", "C"};
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  auto f = Info(path);
  EXPECT_EQ(f["ARTIST"] + "|" + f["ARTIST.0"] + "|" + f["ARTIST.3"], "A; B; C|3|C");
  EXPECT_NE(ReadFile(path).find(Text(4, "TPE1", std::string("A\0B\0C", 5))), std::string::npos);
  // The joined value changed: one value, whatever the list says.
  r = AsRead(path);
  r.values[static_cast<std::size_t>(Named::kArtist)] = "One; value";
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  EXPECT_EQ(Info(path)["ARTIST.0"], "1");
  // A 2.3 tag joins them with "/", as 2.3 readers split them.
  path = dir.Write("b.mp3", Rich(3) + Frames(5));
  r = WriteRequest();
  r.lists[static_cast<std::size_t>(Named::kComposer)] = std::vector<std::string>{"X", "", "Y"};  // an empty one is no value
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  EXPECT_EQ(Info(path)["COMPOSER"], "X/Y");
  EXPECT_NE(ReadFile(path).find(Text(3, "TCOM", "X/Y")), std::string::npos);
}

TEST(EveryField, FramesAsAList) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", Rich(3) + Frames(5));
  auto f = Info(path);
  // 2.3 frames by their 2.4 names where they have one; descriptions,
  // languages, texts, sizes.
  ASSERT_EQ(f["FRAME.0"], "13");
  EXPECT_EQ(f["FRAME.1.ID"] + "|" + f["FRAME.1.TEXT"] + "|" + f["FRAME.1.SIZE"], "TIT2|Title|6");
  EXPECT_EQ(f["FRAME.11.ID"] + "|" + f["FRAME.11.DESC"] + "|" + f["FRAME.11.TEXT"], "TXXX|REPLAYGAIN_TRACK_GAIN|-6.20 dB");
  EXPECT_EQ(f["FRAME.10.ID"] + "|" + f["FRAME.10.LANG"] + "|" + f["FRAME.10.TEXT"], "USLT|eng|words");
  EXPECT_EQ(f["FRAME.12.ID"] + "|" + f["FRAME.12.DESC"] + "|" + f["FRAME.12.TEXT"], "APIC|Front|");
  // A TXXX changed, one added, a frame removed, all in one write.
  WriteRequest r = AsRead(path);
  (*r.frames)[10].text = "-7.00 dB";
  r.frames->push_back({"txxx", "MusicBrainz Album Id", std::nullopt, "1234"});
  r.frames->push_back({"TKEY", std::nullopt, std::nullopt, "Am"});
  (*r.frames)[8].id = "";  // TCMP
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  f = Info(path);
  EXPECT_EQ(f["COMPILATION"], "");
  std::string found;
  for (int k = 1; k <= std::stoi(f["FRAME.0"]); ++k) {
    std::string at = "FRAME." + std::to_string(k) + ".";
    if (f[at + "ID"] == "TXXX" || f[at + "ID"] == "TKEY") found += f[at + "DESC"] + "=" + f[at + "TEXT"] + ";";
  }
  EXPECT_EQ(found, "REPLAYGAIN_TRACK_GAIN=-7.00 dB;MusicBrainz Album Id=1234;=Am;");
  // A new entry for what a tag holds once replaces it where it stands: the
  // TXXX of a description, a text frame by id; a second link to an artist's
  // page is added. In this 2.3 tag the 2.4 name TDOR is written as TORY.
  r = WriteRequest();
  r.frames.emplace(std::vector<FrameChange>(std::stoul(f["FRAME.0"])));
  r.frames->push_back({"TXXX", "MusicBrainz Album Id", std::nullopt, "5678"});
  r.frames->push_back({"TIT2", std::nullopt, std::nullopt, "New title"});
  r.frames->push_back({"WOAR", std::nullopt, std::nullopt, "http://a.example"});
  r.frames->push_back({"WOAR", std::nullopt, std::nullopt, "http://b.example"});
  r.frames->push_back({"TDOR", std::nullopt, std::nullopt, "1970"});
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  f = Info(path);
  EXPECT_EQ(f["TITLE"], "New title");
  EXPECT_EQ(f["FRAME.1.ID"] + "|" + f["FRAME.1.TEXT"], "TIT2|New title");
  found.clear();
  for (int k = 1; k <= std::stoi(f["FRAME.0"]); ++k) {
    std::string at = "FRAME." + std::to_string(k) + ".";
    if (f[at + "ID"] != "TXXX" && f[at + "ID"][0] != 'W' && f[at + "ID"] != "TDOR") continue;
    found += f[at + "ID"] + ":" + f[at + "DESC"] + "=" + f[at + "TEXT"] + ";";
  }
  EXPECT_EQ(found,
            "TXXX:REPLAYGAIN_TRACK_GAIN=-7.00 dB;TXXX:MusicBrainz Album Id=5678;WOAR:=http://a.example;"
            "WOAR:=http://b.example;TDOR:=1970;");
  EXPECT_NE(ReadFile(path).find("TORY"), std::string::npos);
  EXPECT_EQ(ReadFile(path).find("TDOR"), std::string::npos);
  // Refused, the file untouched: not a frame id, a frame not made of text.
  std::string before = ReadFile(path);
  for (auto [id, reason] : {std::pair{"TIT", "is not a frame id"}, std::pair{"PRIV", "is not made from text"}}) {
    r = WriteRequest();
    r.frames.emplace(std::vector<FrameChange>(std::stoul(f["FRAME.0"])));
    r.frames->push_back({id, std::nullopt, std::nullopt, "x"});
    WriteResult w = WriteFileInfo(path, r, {});
    EXPECT_EQ(w.status, 14);
    EXPECT_NE(w.reason.find(reason), std::string::npos) << w.reason;
    EXPECT_EQ(ReadFile(path), before);
  }
}

TEST(EveryField, PicturesListedExportedAddedReplacedRemoved) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", Rich(4) + Frames(5));
  auto f = Info(path);
  EXPECT_EQ(f["PICTURE.0"] + "|" + f["PICTURE.1.TYPE"] + "|" + f["PICTURE.1.MIME"] + "|" + f["PICTURE.1.DESC"] + "|" +
                f["PICTURE.1.SIZE"],
            "2|3|image/jpeg|Front|" + std::to_string(kJpeg.size()));
  // Exported byte for byte, whole or not at all.
  std::string out = dir.path() + "/cover.jpg";
  EXPECT_EQ(ExportPicture(path, 1, out).status, 0);
  EXPECT_TRUE(ReadFile(out) == kJpeg);
  EXPECT_EQ(ExportPicture(path, 2, out).status, 0);
  EXPECT_TRUE(ReadFile(out) == kPng);
  EXPECT_EQ(ExportPicture(path, 3, out).status, 14);
  EXPECT_EQ(ExportPicture(path, 0, out).status, 14);
  EXPECT_EQ(ExportPicture(dir.path() + "/none.mp3", 1, out).status, 2);
  EXPECT_EQ(ExportPicture(path, 1, dir.path() + "/no/such/folder/x.jpg").status, 7);
  EXPECT_EQ(ExportPicture(path, 1, "").reason, "cannot write: no file name");
  EXPECT_EQ(ExportPicture(path, 1, std::string("x\0.jpg", 6)).status, 7);
  EXPECT_TRUE(ReadFile(out) == kPng);
  // A name of the working folder's.
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  const int relative = ExportPicture(path, 1, "here.jpg").status;
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(relative, 0);
  EXPECT_TRUE(ReadFile(dir.path() + "/here.jpg") == kJpeg);
  // To a symbolic link (into another folder): the link stays, the file it
  // leads to gets the picture, made beside that file.
  ASSERT_EQ(::mkdir((dir.path() + "/covers").c_str(), 0755), 0);
  const std::string target = dir.path() + "/covers/front.jpg", link = dir.path() + "/front.jpg";
  dir.Write("covers/front.jpg", "old");
  ASSERT_EQ(::symlink("covers/front.jpg", link.c_str()), 0);
  EXPECT_EQ(ExportPicture(path, 1, link).status, 0);
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(ReadFile(target) == kJpeg);

  // A new front cover from a file replaces the one with its description;
  // the type of the other changes, its bytes kept.
  std::string cover = dir.Write("new.png", kPng + "more");
  WriteRequest r = AsRead(path);
  (*r.pictures)[1].type = "5";
  r.pictures->push_back({"3", "Front", cover});
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0) << WriteFileInfo(path, r, {}).reason;
  f = Info(path);
  EXPECT_EQ(f["PICTURE.0"], "2");
  EXPECT_EQ(f["PICTURE.1.TYPE"] + "|" + f["PICTURE.1.MIME"] + "|" + f["PICTURE.1.SIZE"], "3|image/png|" + std::to_string(kPng.size() + 4));
  EXPECT_EQ(f["PICTURE.2.TYPE"] + "|" + f["PICTURE.2.DESC"], "5|Back");
  ASSERT_EQ(ExportPicture(path, 1, out).status, 0);
  EXPECT_TRUE(ReadFile(out) == kPng + "more");
  ASSERT_EQ(ExportPicture(path, 2, out).status, 0);
  EXPECT_TRUE(ReadFile(out) == kPng);

  // Refused, the file untouched: no such file, not an image, a bad type.
  std::string before = ReadFile(path);
  std::string text = dir.Write("notes.txt", "just text, not a picture");
  const struct {
    PictureChange change;
    int status;
  } bad[] = {{{"3", "x", dir.path() + "/missing.jpg"}, 15}, {{"3", "x", text}, 16}, {{"21", "x", cover}, 14},
             {{"3", "x", dir.path()}, 15}};
  for (const auto& b : bad) {
    r = WriteRequest();
    r.pictures.emplace(std::vector<PictureChange>(2));
    r.pictures->push_back(b.change);
    EXPECT_EQ(WriteFileInfo(path, r, {}).status, b.status) << *b.change.file;
    EXPECT_EQ(ReadFile(path), before);
  }
  // All pictures removed.
  std::optional<WriteOptions> remove = ParseWriteOptions("remove=pictures");
  ASSERT_TRUE(remove);
  ASSERT_EQ(WriteFileInfo(path, FieldValues{}, *remove).status, 0);
  EXPECT_EQ(Info(path)["PICTURE.0"], "0");
}

// Pictures stored compressed or unsynchronised come out as they were given.
TEST(EveryField, PicturesThroughTheirFramesTransformations) {
  TempDir dir;
  std::string body = std::string("\0image/jpeg\0\3\0", 14) + kJpeg;
  const struct {
    const char* what;
    std::string tag;
  } rows[] = {
      {"2.4 compressed", Tag(4, Frame(4, "APIC", Syncsafe(static_cast<std::uint32_t>(body.size())) + Compressed(body),
                                      std::string("\0\x09", 2)))},
      {"2.4 unsynchronised frame", Tag(4, Frame(4, "APIC", Unsynchronised(body), std::string("\0\x02", 2)))},
      {"2.3 unsynchronised tag",
       "ID3" + std::string("\3\0\x80", 3) +
           Syncsafe(static_cast<std::uint32_t>(Unsynchronised(Frame(3, "APIC", body)).size() + 10)) +
           Unsynchronised(Frame(3, "APIC", body)) + std::string(10, '\0')},
      {"2.3 compressed", Tag(3, Frame(3, "APIC", Be32(static_cast<std::uint32_t>(body.size())) + Compressed(body),
                                      std::string("\0\x80", 2)))},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::string path = dir.Write("a.mp3", row.tag + Frames(5));
    auto f = Info(path, "pictures");
    EXPECT_EQ(f["PICTURE.0"] + "|" + f["PICTURE.1.SIZE"], "1|" + std::to_string(kJpeg.size()));
    ASSERT_EQ(ExportPicture(path, 1, dir.path() + "/out.jpg").status, 0);
    EXPECT_TRUE(ReadFile(dir.path() + "/out.jpg") == kJpeg);
  }
}

// The edges: dates a 2.3 tag holds in parts, entries that replace what a tag
// holds once (or not), and picture entries that cannot be.
TEST(EveryField, DatesFramesAndPicturesAtTheirEdges) {
  TempDir dir;
  // A 2.3 tag holds a date as a year, a day and month, and a time.
  const struct {
    const char* date;
    const char* frames;  // the date frames written, in order
    const char* read;    // DATE read back
  } dates[] = {
      {"1988-05-01T12:30", "TYER=1988 TDAT=0105 TIME=1230", "1988-05-01T12:30"},
      {"1988-05-01", "TYER=1988 TDAT=0105", "1988-05-01"},
      {"1988-05", "TYER=1988", "1988"},    // no day: no TDAT
      {"1988-5-1", "TYER=1988", "1988"},   // not the form: the year alone
      {"May 1988", "TYER=May 1988", ""},   // no year to take: kept as given, no date read
  };
  for (const auto& row : dates) {
    SCOPED_TRACE(row.date);
    std::string path = dir.Write("d.mp3", Tag(3, Text(3, "TIT2", "T"), 100) + Frames(5));
    WriteRequest r;
    r.values[static_cast<std::size_t>(Named::kDate)] = row.date;
    ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
    auto f = Info(path);
    std::string frames;
    for (int k = 1; k <= std::stoi(f["FRAME.0"]); ++k) {
      std::string at = "FRAME." + std::to_string(k) + ".";
      if (f[at + "ID"] != "TIT2") frames += (frames.empty() ? "" : " ") + f[at + "ID"] + "=" + f[at + "TEXT"];
    }
    EXPECT_EQ(frames, row.frames);
    EXPECT_EQ(f["DATE"], row.read);
  }

  // A new COMM replaces the comment of its description and language only;
  // a second WCOM stays beside the first; TIPL in a 2.3 tag is IPLS; an
  // entry with nothing in it is no change.
  std::string path = dir.Write("f.mp3", Tag(3, Frame(3, "COMM", std::string("\0engNote\0old", 12)) +
                                                   Frame(3, "COMM", std::string("\0rusNote\0keep", 13)) +
                                                   Frame(3, "WCOM", "http://shop.example"), 100) + Frames(5));
  WriteRequest r;
  r.frames.emplace(std::vector<FrameChange>(3));
  r.frames->push_back({"COMM", "Note", "eng", "new"});
  r.frames->push_back({"WCOM", std::nullopt, std::nullopt, "http://other.example"});
  r.frames->push_back({"TIPL", std::nullopt, std::nullopt, "producer"});
  r.frames->push_back({});
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0) << WriteFileInfo(path, r, {}).reason;
  auto f = Info(path);
  std::string found;
  for (int k = 1; k <= std::stoi(f["FRAME.0"]); ++k) {
    std::string at = "FRAME." + std::to_string(k) + ".";
    found += f[at + "ID"] + ":" + f[at + "DESC"] + ":" + f[at + "LANG"] + "=" + f[at + "TEXT"] + ";";
  }
  EXPECT_EQ(found, "COMM:Note:eng=new;COMM:Note:rus=keep;WCOM::=http://shop.example;WCOM::=http://other.example;"
                   "TIPL::=producer;");
  EXPECT_NE(ReadFile(path).find("IPLS"), std::string::npos);
  r = WriteRequest();
  r.frames.emplace(std::vector<FrameChange>(5));
  r.frames->push_back({});
  EXPECT_TRUE(WriteFileInfo(path, r, {}).unchanged);

  // Picture entries that cannot be: the file untouched each time.
  std::string cover = dir.Write("c.jpg", kJpeg);
  std::string notes = dir.Write("notes.txt", "text");
  path = dir.Write("p.mp3", Tag(4, Frame(4, "APIC", Syncsafe(static_cast<std::uint32_t>(14 + kJpeg.size())) +
                                                       Compressed(std::string("\0image/jpeg\0\3\0", 14) + kJpeg),
                                        std::string("\0\x09", 2)), 100) + Frames(5));
  const std::string before = ReadFile(path);
  const struct {
    std::size_t at;  // 0: the picture there; 1: a new one
    PictureChange change;
    int status;
  } bad[] = {
      {1, {"3", "x", std::string("c.jpg\0x", 7)}, 15},  // a zero byte in the name
      {1, {"3", "x", notes + "/c.jpg"}, 15},               // a file where a folder should be
      {1, {"x", "x", cover}, 14},
      {1, {"3x", "x", cover}, 14},
      {0, {"4", std::nullopt, std::nullopt}, 14},  // a compressed picture keeps its type
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.change.type.value_or("") + " " + b.change.file.value_or(""));
    r = WriteRequest();
    r.pictures.emplace(std::vector<PictureChange>(b.at));
    r.pictures->push_back(b.change);
    EXPECT_EQ(WriteFileInfo(path, r, {}).status, b.status);
    EXPECT_EQ(ReadFile(path), before);
  }
}

// A 20 MB cover: added from its file, listed, exported, and carried over by
// a write that must rewrite the file, each within far less memory than the
// picture.
TEST(EveryField, ATwentyMegabytePictureIsNeverHeldWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers map memory of their own";
#endif
  TempDir dir;
  std::string path = dir.Write("a.mp3", Tag(4, Text(4, "TIT2", "T"), 100) + Frames(5));
  std::string cover_path = dir.path() + "/big.jpg";
  {
    std::string big = "\xFF\xD8\xFF\xE0";
    big.reserve(20 << 20);
    for (std::uint32_t i = 0; big.size() < (20u << 20); ++i) big.append(reinterpret_cast<const char*>(&i), 4);
    cover_path = dir.Write("big.jpg", big);
  }
  const std::string out = dir.path() + "/out.jpg";
  int status = testing_support::RunInChild({.more_memory_limit = 8 << 20}, [&] {
    WriteRequest r;
    r.pictures.emplace();
    r.pictures->push_back({"3", "Front", cover_path});
    if (WriteFileInfo(path, r, {}).status != 0) return 1;
    auto f = Info(path, "pictures");
    if (f["PICTURE.0"] + "|" + f["PICTURE.1.SIZE"] != "1|" + std::to_string(20 << 20)) return 2;
    if (ExportPicture(path, 1, out).status != 0) return 3;
    WriteRequest title;
    title.values[static_cast<std::size_t>(Named::kTitle)] = std::string(3000, 't');  // past the padding: a new file
    if (WriteFileInfo(path, title, {}).status != 0) return 4;
    return ExportPicture(path, 1, out).status == 0 ? 0 : 5;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(ReadFile(out) == ReadFile(cover_path));
  EXPECT_EQ(Info(path)["TITLE"], std::string(3000, 't'));
}

// Listing every frame and picture reads the frames' heads, not a 2 MB
// picture between them.
TEST(EveryField, AFullListingReadsNoPictureBytes) {
  TempDir dir;
  std::string apic = Frame(4, "APIC", std::string("\0image/jpeg\0\3Front\0", 19) + std::string(2 << 20, 'j'));
  std::string path = dir.Write("a.mp3", Tag(4, Text(4, "TIT2", "T") + apic + Text(4, "TPE1", "After"), 100) + Frames(5));
  FileInfo info = ReadFileInfo(path, *ParseReadOptions("full"));
  ASSERT_EQ(info.status, 0);
  std::map<std::string, std::string> f;
  for (const auto& [k, v] : info.lists) f[k] = v;
  EXPECT_EQ(f["FRAME.0"] + "|" + f["FRAME.3.TEXT"] + "|" + f["PICTURE.1.SIZE"], "3|After|" + std::to_string(2 << 20));
  EXPECT_LT(info.bytes_read, 100 << 10);
}

// An added picture's MIME type comes from its first bytes alone.
TEST(EveryField, ImageKindsByTheirFirstBytes) {
  const struct {
    std::string bytes;
    const char* mime;  // "" for no image
  } rows[] = {
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {std::string("\x89PNG\r\n\x1A\n", 8), "image/png"},
      {"GIF87a", "image/gif"},
      {"GIF89a", "image/gif"},
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), ""},  // a RIFF that is sound
      {std::string("RIFF\0\0", 6), ""},                 // too short to say
      {std::string("BM\x36\0\0\0", 6), ""},             // a bitmap: not one of the four
      {"\xFF\xD8", ""},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(ImageMime(row.bytes).value_or(""), row.mime) << row.bytes;
}

TEST(EveryField, ReadOptions) {
  EXPECT_TRUE(ParseReadOptions("KOI8R full"));
  EXPECT_TRUE(ParseReadOptions(" lists  pictures frames latin1 "));
  EXPECT_FALSE(ParseReadOptions("latin1 1251"));  // two ways of reading
  EXPECT_FALSE(ParseReadOptions("everything"));
  TempDir dir;
  FileInfo plain = ReadFileInfo(dir.Write("a.mp3", Rich(4) + Frames(5)), *ParseReadOptions(""));
  EXPECT_TRUE(plain.lists.empty());  // nothing beyond the fields unless asked
}

// fields= sets only the variables named, in the order they are always set,
// beside the lists asked for; an unknown name or none is no option.
TEST(EveryField, OnlyTheFieldsAsked) {
  EXPECT_FALSE(ParseReadOptions("fields="));
  EXPECT_FALSE(ParseReadOptions("fields=TITLE,NOSUCH"));
  EXPECT_FALSE(ParseReadOptions("fields=FRAME.0"));  // the lists are asked for by their words
  TempDir dir;
  const std::string path = dir.Write("a.mp3", Rich(4) + Frames(5));
  FileInfo all = ReadFileInfo(path, *ParseReadOptions(""));
  FileInfo some = ReadFileInfo(path, *ParseReadOptions("fields=duration,Title,artist,FORMAT frames"));
  ASSERT_EQ(some.status, 0);
  std::string names, want;
  for (const auto& [name, value] : some.values) names += std::string(name) + "=" + value + " ";
  for (const auto& [name, value] : all.values)
    if (name == "TITLE" || name == "ARTIST" || name == "DURATION" || name == "FORMAT") want += std::string(name) + "=" + value + " ";
  EXPECT_EQ(names, want);
  EXPECT_EQ(some.values.size(), 4u);
  EXPECT_FALSE(some.lists.empty());
}

}  // namespace
}  // namespace audio
