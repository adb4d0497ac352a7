// mpgWriteInfo on FLAC and Ogg files: the comment changed in place when it
// fits, in a new file when it does not, every other byte kept, and files
// that cannot be written safely refused untouched.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "audio/core/replace.h"
#include "audio/format_fixtures.h"
#include "mpeg/fixtures.h"
#include "audio/read_info.h"
#include "audio/export_picture.h"
#include "audio/write_info.h"
#include "support/faulty_files.h"
#include "support/memory_files.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using namespace format_fixtures;
using testing_support::ReadFile;
using testing_support::TempDir;

std::map<std::string, std::string> Read(const std::string& path) {
  ReadOptions options;
  options.lists = options.pictures = options.frames = true;
  FileInfo info = ReadFileInfo(path, options);
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : info.values) out[std::string(k)] = v;
  for (const auto& [k, v] : info.lists) out[k] = v;
  return out;
}

WriteRequest Set(const std::map<std::string, std::string>& values) {
  WriteRequest r;
  for (const auto& [name, value] : values) {
    auto at = std::find(kNamedNames.begin(), kNamedNames.end(), name);
    EXPECT_NE(at, kNamedNames.end()) << name;
    r.values[static_cast<std::size_t>(at - kNamedNames.begin())] = value;
  }
  return r;
}

WriteOptions Remove(std::vector<std::string> names) {
  WriteOptions o;
  o.remove = std::move(names);
  return o;
}

// The request a program makes when it reads a file into a stem and writes
// the stem back: every named value and every list.
WriteRequest ReadBack(const std::string& path) {
  ReadOptions options;
  options.lists = true;
  FileInfo info = ReadFileInfo(path, options);
  WriteRequest r;
  for (const auto& [k, v] : info.values) {
    auto at = std::find(kNamedNames.begin(), kNamedNames.end(), k);
    if (at != kNamedNames.end()) r.values[static_cast<std::size_t>(at - kNamedNames.begin())] = v;
  }
  std::map<std::string, std::string> lists(info.lists.begin(), info.lists.end());
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const std::string name(kNamedNames[i]);
    if (!IsList(static_cast<Named>(i)) || !lists.count(name + ".0")) continue;
    std::vector<std::string> list;
    for (int k = 1; k <= std::stoi(lists[name + ".0"]); ++k) list.push_back(lists[name + "." + std::to_string(k)]);
    r.lists[i] = list;
  }
  return r;
}

// ---- FLAC ------------------------------------------------------------------

const std::vector<std::string> kEntries = {"TITLE=Song", "artist=One", "ARTIST=Two", "TRACKNUMBER=03/10",
                                           "DATE=2004-05-06", "X-CUSTOM=keep me"};

// The FLAC metadata blocks of a file: type and body, padding left out.
std::vector<std::pair<int, std::string>> FlacBlocks(const std::string& file, std::size_t* audio_at = nullptr) {
  std::vector<std::pair<int, std::string>> out;
  std::size_t at = file.find("fLaC") + 4;
  for (bool last = false; !last;) {
    const int type = static_cast<unsigned char>(file[at]) & 0x7F;
    last = (static_cast<unsigned char>(file[at]) & 0x80) != 0;
    const std::size_t size = static_cast<unsigned char>(file[at + 1]) << 16 | static_cast<unsigned char>(file[at + 2]) << 8 |
                             static_cast<unsigned char>(file[at + 3]);
    if (type != 1) out.emplace_back(type, file.substr(at + 4, size));
    at += 4 + size;
  }
  if (audio_at != nullptr) *audio_at = at;
  return out;
}

TEST(WriteFlac, TheCommentChangedAndEveryOtherBlockKept) {
  TempDir dir;
  struct Case {
    const char* what;
    std::string file;
    WriteRequest request;
    WriteOptions options;
    bool in_place;
    std::vector<std::string> entries;  // the comment after the write
    std::map<std::string, std::string> want;
  };
  WriteRequest lyrics = Set({{"LYRICS", std::string(3000, 'l')}});
  WriteRequest list;
  list.lists[static_cast<std::size_t>(Named::kArtist)] = std::vector<std::string>{"Three", "", "Four"};
  const Case cases[] = {
      {"a title: in place, into the padding", Flac(kEntries), Set({{"TITLE", "Новое"}}), {}, true,
       {"TITLE=Новое", "artist=One", "ARTIST=Two", "TRACKNUMBER=03/10", "DATE=2004-05-06", "X-CUSTOM=keep me"},
       {{"TITLE", "Новое"}, {"ARTIST", "One; Two"}}},
      {"lyrics larger than the padding: a new file", Flac(kEntries, 100), lyrics, {}, false,
       {"TITLE=Song", "artist=One", "ARTIST=Two", "TRACKNUMBER=03/10", "DATE=2004-05-06", "X-CUSTOM=keep me",
        "LYRICS=" + std::string(3000, 'l')},
       {{"LYRICS", std::string(3000, 'l')}}},
      {"the track of \"03/10\": the total kept under its own key", Flac(kEntries), Set({{"TRACK", "4"}}), {}, true,
       {"TITLE=Song", "artist=One", "ARTIST=Two", "TRACKNUMBER=4", "TRACKTOTAL=10", "DATE=2004-05-06",
        "X-CUSTOM=keep me"},
       {{"TRACK", "4"}, {"TRACKS", "10"}}},
      {"a list of artists where the first was, empty values dropped", Flac(kEntries), list, {}, true,
       {"TITLE=Song", "ARTIST=Three", "ARTIST=Four", "TRACKNUMBER=03/10", "DATE=2004-05-06", "X-CUSTOM=keep me"},
       {{"ARTIST", "Three; Four"}, {"ARTIST.0", "2"}}},
      {"the year replaces the date; fields removed", Flac(kEntries), Set({{"YEAR", "1999"}}),
       Remove({"ARTIST", "TRACKS"}), true,
       {"TITLE=Song", "TRACKNUMBER=3", "DATE=1999", "X-CUSTOM=keep me"},
       {{"YEAR", "1999"}, {"DATE", "1999"}, {"ARTIST", ""}, {"TRACK", "3"}, {"TRACKS", ""}}},
      {"no comment block: one made after STREAMINFO",
       "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(1, std::string(10, '\0'), true) + kFlacAudio,
       Set({{"ALBUM", "New album"}}), {}, false, {"ALBUM=New album"}, {{"ALBUM", "New album"}, {"TAGS", "Vorbis"}}},
      {"an ID3v2 tag in front kept as it is", Flac(kEntries, 1000, std::string("ID3\4\0\0\0\0\0\x0A", 10) + std::string(10, '\0')),
       Set({{"GENRE", "Jazz"}}), {}, true,
       {"TITLE=Song", "artist=One", "ARTIST=Two", "TRACKNUMBER=03/10", "DATE=2004-05-06", "X-CUSTOM=keep me", "GENRE=Jazz"},
       {{"GENRE", "Jazz"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.flac", c.file);
    WriteResult r = WriteFileInfo(path, c.request, c.options);
    ASSERT_EQ(r.status, 0) << r.reason;
    EXPECT_EQ(r.in_place, c.in_place);
    const std::string now = ReadFile(path);
    // In place, the file keeps its length, or grows at its end only (a
    // moov moved there) with every byte before kept but the old moov's
    // type.
    if (c.in_place && now.size() != c.file.size()) {
      ASSERT_GT(now.size(), c.file.size());
      const std::size_t moov = c.file.rfind("moov") - 4;
      EXPECT_EQ(now.substr(0, moov), c.file.substr(0, moov));
      EXPECT_EQ(now.substr(moov + 4, 4), "free");
      EXPECT_EQ(now.substr(moov + 8, c.file.size() - moov - 8), c.file.substr(moov + 8));
    }
    EXPECT_EQ(now.substr(0, now.find("fLaC")), c.file.substr(0, c.file.find("fLaC")));
    std::size_t audio_at = 0;
    std::vector<std::pair<int, std::string>> was = FlacBlocks(c.file), blocks = FlacBlocks(now, &audio_at);
    EXPECT_EQ(now.substr(audio_at), kFlacAudio);
    // The same blocks in the same order, byte for byte, but the comment.
    for (auto& [type, body] : was)
      if (type == 4) body = ::format_fixtures::VorbisComment(c.entries);
    if (std::none_of(was.begin(), was.end(), [](const auto& b) { return b.first == 4; }))
      was.insert(was.begin() + 1, {4, std::string("\x07\0\0\0sonotag", 11) + Le32(1) + Le32(15) + "ALBUM=New album"});
    EXPECT_TRUE(blocks == was) << "blocks changed";
    if (c.entries.size() == 1) {
      EXPECT_EQ(blocks[1].second.substr(11), Le32(1) + Le32(15) + "ALBUM=New album");
    }
    std::map<std::string, std::string> got = Read(path);
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    EXPECT_EQ(got["DURATION"], "10.000");
  }
}

TEST(WriteFlac, ReadAndWrittenBackIsNoChange) {
  TempDir dir;
  for (const std::string& file : {Flac(kEntries), Flac({"title=  padded  ", "TRACKNUMBER=05", "YEAR=1990", "DESCRIPTION=d"})}) {
    const std::string path = dir.Write("a.flac", file);
    WriteRequest back = ReadBack(path);
    WriteResult r = WriteFileInfo(path, back, {});
    EXPECT_EQ(r.status, 0) << r.reason;
    EXPECT_TRUE(r.unchanged);
    EXPECT_EQ(ReadFile(path), file);
  }
}

TEST(WriteFlac, FramesAndPictures) {
  TempDir dir;
  const std::string path = dir.Write("a.flac", Flac(kEntries));
  std::map<std::string, std::string> got = Read(path);
  ASSERT_EQ(got["FRAME.0"], "6");
  ASSERT_EQ(got["FRAME.6.ID"] + "=" + got["FRAME.6.TEXT"], "X-CUSTOM=keep me");
  WriteRequest r;
  r.frames.emplace(7);
  (*r.frames)[1].id = "";               // artist=One removed
  (*r.frames)[5].text = "changed";      // X-CUSTOM's text
  (*r.frames)[6].id = "MOOD";           // a new entry
  (*r.frames)[6].text = "calm";
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  EXPECT_EQ(FlacBlocks(ReadFile(path))[2].second,
            ::format_fixtures::VorbisComment({"TITLE=Song", "ARTIST=Two", "TRACKNUMBER=03/10", "DATE=2004-05-06",
                                              "X-CUSTOM=changed", "MOOD=calm"}));
  // A key Vorbis comments do not allow.
  (*r.frames)[6].id = "BAD=KEY";
  const std::string before = ReadFile(path);
  EXPECT_EQ(WriteFileInfo(path, r, {}).status, 14);
  EXPECT_EQ(ReadFile(path), before);
  // Pictures: a new description keeps the image and its dimensions; all
  // removed together.
  WriteRequest picture;
  picture.pictures.emplace(1);
  (*picture.pictures)[0].desc = "Back";
  (*picture.pictures)[0].type = "4";
  const std::string old_picture = FlacBlocks(before)[3].second;
  ASSERT_EQ(WriteFileInfo(path, picture, {}).status, 0);
  std::string renamed = old_picture;
  renamed.replace(0, 4, Be32(4));
  renamed.replace(4 + 4 + 10, 4 + 5, Be32(4) + "Back");
  EXPECT_EQ(FlacBlocks(ReadFile(path))[3].second, renamed);
  EXPECT_EQ(Read(path)["PICTURE.1.DESC"] + " " + Read(path)["PICTURE.1.TYPE"], "Back 4");
  ASSERT_EQ(WriteFileInfo(path, WriteRequest{}, Remove({"PICTURES"})).status, 0);
  std::vector<std::pair<int, std::string>> blocks = FlacBlocks(ReadFile(path));
  EXPECT_TRUE(std::none_of(blocks.begin(), blocks.end(), [](const auto& b) { return b.first == 6; }));
  EXPECT_EQ(Read(path)["PICTURE.0"], "0");
}

TEST(WriteFlac, MetadataThatCannotBeFollowedIsRefused) {
  TempDir dir;
  const std::string comment = FlacBlock(4, VorbisComment({"TITLE=x"}));
  struct Case {
    const char* what;
    std::string file;
    int status;
  };
  const Case cases[] = {
      {"a block past the end", "fLaC" + FlacBlock(0, StreamInfo()) + comment + "\x81\x7F\xFF\xFF" + "pad", 11},
      {"no last block", "fLaC" + FlacBlock(0, StreamInfo()) + comment, 11},
      {"no STREAMINFO first", "fLaC" + comment + FlacBlock(0, StreamInfo(), true) + kFlacAudio, 11},
      {"a comment whose count runs past its block",
       "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, Le32(0) + Le32(5) + Le32(3) + "A=b", true) + kFlacAudio, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.flac", c.file);
    WriteResult r = WriteFileInfo(path, Set({{"TITLE", "New"}}), {});
    EXPECT_EQ(r.status, c.status) << r.reason;
    EXPECT_EQ(ReadFile(path), c.file);
  }
}

// ---- Ogg -------------------------------------------------------------------

struct OggStreamPage {
  std::uint32_t serial, sequence;
  std::uint64_t granule;
  int flags;
  std::string lacing, body;
};

// The pages of a file, each checked against its checksum.
std::vector<OggStreamPage> Pages(const std::string& file) {
  std::vector<OggStreamPage> out;
  std::size_t at = 0;
  while (at + 27 <= file.size() && file.compare(at, 4, "OggS") == 0) {
    OggStreamPage p;
    auto le = [&](std::size_t from, int n) {
      std::uint64_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[at + from + static_cast<std::size_t>(i)]);
      return v;
    };
    p.flags = static_cast<unsigned char>(file[at + 5]);
    p.granule = le(6, 8);
    p.serial = static_cast<std::uint32_t>(le(14, 4));
    p.sequence = static_cast<std::uint32_t>(le(18, 4));
    const std::size_t segments = static_cast<unsigned char>(file[at + 26]);
    p.lacing = file.substr(at + 27, segments);
    std::size_t size = 0;
    for (char c : p.lacing) size += static_cast<unsigned char>(c);
    p.body = file.substr(at + 27 + segments, size);
    const std::size_t length = 27 + segments + size;
    EXPECT_EQ(OggCrc(std::string_view(file).substr(at, length)), le(22, 4)) << "the checksum of page " << p.sequence;
    out.push_back(std::move(p));
    at += length;
  }
  EXPECT_EQ(at, file.size()) << "bytes that are no page";
  return out;
}

// The packets of stream `serial`, from its pages.
std::vector<std::string> Packets(const std::vector<OggStreamPage>& pages, std::uint32_t serial) {
  std::vector<std::string> out(1);
  for (const OggStreamPage& p : pages) {
    if (p.serial != serial) continue;
    std::size_t at = 0;
    for (char c : p.lacing) {
      const std::size_t n = static_cast<unsigned char>(c);
      out.back() += p.body.substr(at, n);
      at += n;
      if (n < 255) out.emplace_back();
    }
  }
  out.pop_back();
  return out;
}

// What a write must leave as it was: the audio packets, their granule
// positions, the identification header; pages numbered on from 0.
void ExpectSameAudio(const std::string& before, const std::string& after, std::uint32_t serial, std::size_t headers) {
  std::vector<OggStreamPage> old_pages = Pages(before), new_pages = Pages(after);
  std::vector<std::string> old_packets = Packets(old_pages, serial), new_packets = Packets(new_pages, serial);
  ASSERT_EQ(old_packets.size(), new_packets.size());
  EXPECT_EQ(new_packets[0], old_packets[0]);
  for (std::size_t i = headers; i < old_packets.size(); ++i) EXPECT_EQ(new_packets[i], old_packets[i]) << "packet " << i;
  std::vector<std::uint64_t> old_granules, new_granules;
  for (const OggStreamPage& p : old_pages)
    if (p.serial == serial && p.granule != 0 && p.granule != ~std::uint64_t{0}) old_granules.push_back(p.granule);
  std::uint32_t sequence = 0;
  for (const OggStreamPage& p : new_pages) {
    if (p.serial != serial) continue;  // another stream's: as it was
    EXPECT_EQ(p.sequence, sequence++) << "pages numbered in order";
    if (p.granule != 0 && p.granule != ~std::uint64_t{0}) new_granules.push_back(p.granule);
  }
  EXPECT_EQ(new_granules, old_granules);
}

TEST(WriteOgg, TheCommentPacketInPlaceOrInNewPages) {
  TempDir dir;
  const std::vector<std::string> entries = {"TITLE=Song", "ARTIST=One", "X-CUSTOM=keep"};
  const std::string big_picture = "METADATA_BLOCK_PICTURE=" + Base64(PictureBlock(100000));
  WriteRequest same_size = Set({{"TITLE", "Tune"}});
  struct Case {
    const char* what;
    std::string file;
    WriteRequest request;
    WriteOptions options;
    bool in_place;
    std::size_t pages_change;  // how many pages the file gains (or, wrapped, loses)
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {"a title of the same length: in place", Vorbis(VorbisCommentPacket(entries)), same_size, {}, true, 0,
       {{"TITLE", "Tune"}, {"ARTIST", "One"}}},
      {"a longer title: the same pages, longer", Vorbis(VorbisCommentPacket(entries)), Set({{"TITLE", "A longer title"}}),
       {}, false, 0, {{"TITLE", "A longer title"}}},
      {"a picture of 130 KB removed: pages renumbered",
       Vorbis(VorbisCommentPacket({"TITLE=Song", big_picture, "ARTIST=One"})), {}, Remove({"PICTURES"}), false,
       static_cast<std::size_t>(-3), {{"TITLE", "Song"}, {"ARTIST", "One"}, {"PICTURE.0", "0"}}},
      {"lyrics that need a page more: pages renumbered", Vorbis(VorbisCommentPacket(entries)),
       Set({{"LYRICS", std::string(63000, 'l')}}), {}, false, 1, {{"LYRICS", std::string(63000, 'l')}}},
      {"Opus: the padding takes a longer title", Opus({"TITLE=Song"}, std::string(200, '\0')),
       Set({{"TITLE", "A much longer title"}}), {}, true, 0, {{"TITLE", "A much longer title"}, {"FORMAT", "ogg-opus"}}},
      {"Opus in pages of 4 KB as its encoder laid them out: in place all the same", [] {
         const std::string packet = "OpusTags" + ::format_fixtures::VorbisComment({"TITLE=Song"}) + std::string(9000, '\0');
         std::string file = OggPage(3, 0, 0, kOpusId);
         std::uint32_t sequence = 1;
         for (std::size_t at = 0; at < packet.size(); at += 16 * 255) {
           const std::string part = packet.substr(at, 16 * 255);
           const bool last = at + part.size() >= packet.size();
           file += OggPage(3, sequence++, last ? 0 : ~std::uint64_t{0}, part, last, at > 0);
         }
         return file + OggPage(3, sequence, 48312, std::string(3000, 'a'));
       }(),
       Set({{"TITLE", "A much longer title"}}), {}, true, 0, {{"TITLE", "A much longer title"}}},
      {"Opus: data of its own after the comment kept", Opus({"TITLE=Song"}, "\x01keep"), Set({{"TITLE", "Tune!"}}), {},
       false, 0, {{"TITLE", "Tune!"}}},
      {"Opus: a title longer than its padding holds: the padding goes", Opus({"TITLE=Song"}, std::string(5, '\0')),
       Set({{"TITLE", "A title longer than five bytes"}}), {}, false, 0, {{"TITLE", "A title longer than five bytes"}}},
      {"Opus with no padding", Opus({"TITLE=Song"}, ""), Set({{"TITLE", "Tune!"}}), {}, false, 0, {{"TITLE", "Tune!"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.ogg", c.file);
    const std::map<std::string, std::string> before = Read(path);
    WriteResult r = WriteFileInfo(path, c.request, c.options);
    ASSERT_EQ(r.status, 0) << r.reason;
    EXPECT_EQ(r.in_place, c.in_place);
    const std::string now = ReadFile(path);
    // In place, the file keeps its length, or grows at its end only (a
    // moov moved there) with every byte before kept but the old moov's
    // type.
    if (c.in_place && now.size() != c.file.size()) {
      ASSERT_GT(now.size(), c.file.size());
      const std::size_t moov = c.file.rfind("moov") - 4;
      EXPECT_EQ(now.substr(0, moov), c.file.substr(0, moov));
      EXPECT_EQ(now.substr(moov + 4, 4), "free");
      EXPECT_EQ(now.substr(moov + 8, c.file.size() - moov - 8), c.file.substr(moov + 8));
    }
    const std::uint32_t serial = c.file.find("OpusHead") != std::string::npos ? 3 : 5;
    ExpectSameAudio(c.file, now, serial, serial == 3 ? 2 : 3);
    EXPECT_EQ(Pages(now).size() - Pages(c.file).size(), c.pages_change);
    std::map<std::string, std::string> got = Read(path);
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    EXPECT_EQ(got["DURATION"], before.at("DURATION"));
    if (serial == 3) {
      // Opus's own data after the comment stays, padding or not.
      const std::string comment = Packets(Pages(now), 3)[1];
      if (c.file.find("\x01keep") != std::string::npos) {
        EXPECT_EQ(comment.substr(comment.size() - 5), "\x01keep");
      }
    } else {
      EXPECT_EQ(Packets(Pages(now), 5)[1].back(), '\x01') << "the framing bit";
      EXPECT_EQ(Packets(Pages(now), 5)[2], std::string(3000, 'S')) << "the setup packet";
    }
  }
}

TEST(WriteOgg, ReadAndWrittenBackIsNoChange) {
  TempDir dir;
  for (const std::string& file : {Vorbis(VorbisCommentPacket({"title=Song", "ARTIST=One", "ARTIST=Two", "TRACKNUMBER=2/9"})),
                                  Opus({"TITLE=x", "DATE=2001-02-03"}, std::string(50, '\0'))}) {
    const std::string path = dir.Write("a.ogg", file);
    WriteResult r = WriteFileInfo(path, ReadBack(path), {});
    EXPECT_EQ(r.status, 0) << r.reason;
    EXPECT_TRUE(r.unchanged);
    EXPECT_EQ(ReadFile(path), file);
  }
}

TEST(WriteOgg, StreamsThatCannotBeRewrittenSafelyAreRefused) {
  TempDir dir;
  const std::string comment = VorbisCommentPacket({"TITLE=Song"});
  // The comment packet and an audio packet on one page.
  const std::string cut = OggPage(5, 0, 0, kVorbisId) + OggPage(5, 1, 0, comment);
  const std::string with_audio =
      OggPage(3, 0, 0, kOpusId) + OggPacketsPage(3, 1, 960, {"OpusTags" + ::format_fixtures::VorbisComment({"TITLE=x"}), std::string(16, 'a')});
  struct Case {
    const char* what;
    std::string file;
    int status;
  };
  const Case cases[] = {
      {"audio on the page where the headers end", with_audio + OggPage(3, 2, 960, std::string(100, 'b')), 11},
      {"another stream's page among the headers",
       OggPage(5, 0, 0, kVorbisId) + OggPage(9, 0, 0, "other") + Vorbis(comment).substr(OggPage(5, 0, 0, kVorbisId).size()),
       10},
      {"Ogg FLAC", OggPage(5, 0, 0, std::string("\x7F" "FLAC\x01\x00", 7) + std::string(40, '\0')) + OggPage(5, 1, 0, "x"), 10},
      {"header pages out of order", OggPage(5, 0, 0, kVorbisId) + OggPage(5, 2, 0, comment) + OggPage(5, 3, 0, "S"), 11},
      {"cut before the setup packet", cut, 11},
      {"the comment on the first page", OggPacketsPage(5, 0, 0, {kVorbisId, comment}) + OggPage(5, 1, 0, "S"), 11},
      {"no comment packet second", OggPage(5, 0, 0, kVorbisId) + OggPage(5, 1, 0, "\x05vorbis setup first"), 11},
      {"a comment whose entries run past its packet", [&] {
         std::string short_comment = comment;
         short_comment.replace(7 + 4 + ::format_fixtures::VorbisComment({}).size() - 8, 4, Le32(3));  // three entries, one there
         return Vorbis(short_comment);
       }(), 11},
      {"the identification packet going on to a second page", [&] {
         const std::string id = kVorbisId + std::string(300, '\0');
         return OggPage(5, 0, 0, id.substr(0, 255), false) + OggPage(5, 1, 0, id.substr(255), true, true) +
                OggPage(5, 2, 0, comment) + OggPage(5, 3, 0, "S");
       }(), 11},
      {"an empty first page", OggPage(5, 0, 0, "", false) + OggPage(5, 1, 0, kVorbisId) + OggPage(5, 2, 0, comment), 11},
      {"a file that ends inside its first page's header", std::string("OggS\0", 5) + std::string(10, '\2'), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.ogg", c.file);
    WriteResult r = WriteFileInfo(path, Set({{"TITLE", "New"}}), {});
    EXPECT_EQ(r.status, c.status) << r.reason;
    EXPECT_EQ(ReadFile(path), c.file);
  }
  // A key Vorbis comments do not allow.
  const std::string file = Vorbis(comment);
  const std::string path = dir.Write("a.ogg", file);
  WriteRequest bad;
  bad.frames.emplace(2);
  (*bad.frames)[1].id = "BAD=KEY";
  (*bad.frames)[1].text = "x";
  EXPECT_EQ(WriteFileInfo(path, bad, {}).status, 14);
  EXPECT_EQ(ReadFile(path), file);
  // A picture's entry renamed would show its base64 as text: pictures
  // change through PICTURE.i.
  const std::string pictured = Vorbis(VorbisCommentPacket({"TITLE=x", "METADATA_BLOCK_PICTURE=" + Base64(PictureBlock(300))}));
  dir.Write("a.ogg", pictured);
  WriteRequest rename;
  rename.frames.emplace(2);
  (*rename.frames)[1].id = "METADATA_BLOCK_PICTURE_2";
  EXPECT_EQ(WriteFileInfo(path, rename, {}).status, 14);
  EXPECT_EQ(ReadFile(path), pictured);
}

// Another program rewrites the file after its tags were read and before
// its pages are walked: the pages are not the ones the edit was planned
// on, and the write is refused with the file as the other program left it.
TEST(WriteOgg, AFileChangedUnderTheWriteIsRefused) {
  TempDir dir;
  const std::string file = Vorbis(VorbisCommentPacket({"TITLE=Song", "ARTIST=" + std::string(40, 'a')}));
  const std::size_t second = file.find("OggS", 4);
  struct Case {
    const char* what;
    std::string now;
  };
  const Case cases[] = {
      {"another serial number", [&] { std::string f = file; f[14] = 'X'; return f; }()},
      {"a longer first page", OggPage(5, 0, 0, kVorbisId + "more") + file.substr(second)},
      {"no page first", "Oggs" + file.substr(4)},
      {"a shorter comment", file.substr(0, second) + Vorbis(VorbisCommentPacket({"TITLE=Song"})).substr(second)},
      {"a shorter comment, the file as long", [&] {
         const std::string shorter = VorbisCommentPacket({"TITLE=Song"});
         const std::size_t audio = file.find("OggS", second + 4);
         const std::string now = file.substr(0, second) +
                                 OggPacketsPage(5, 1, 0, {shorter, std::string(3000 + 51, 'S')}) + file.substr(audio);
         EXPECT_EQ(now.size(), file.size());
         return now;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.ogg", file);
    testing_support::FaultyFiles files;
    // The tags are read with the file's first read; the second is the walk's.
    files.before = [&](testing_support::FileCall call, int n) {
      if (call == testing_support::FileCall::kPread && n == 2) dir.Write("a.ogg", c.now);
    };
    WriteResult r = WriteFileInfo(path, Set({{"TITLE", "Other"}}), {});
    EXPECT_EQ(r.status, 8) << r.reason;
    EXPECT_EQ(ReadFile(path), c.now);
  }
}

// Pages renumbered after a comment that needs more pages: another
// stream's pages among them are kept as they are, a few bytes after the
// last page that hold no page (a tag some tagger appended) too; pages
// behind bytes that are no page cannot be renumbered, and such a file is
// refused.
TEST(WriteOgg, WhatFollowsTheHeaderPagesWhenTheyAreRenumbered) {
  TempDir dir;
  const std::string vorbis = Vorbis(VorbisCommentPacket({"TITLE=Song"}), 3);
  const std::string other = OggPage(9, 0, 0, "another stream's page");
  const std::size_t last = vorbis.rfind("OggS");
  WriteRequest lyrics = Set({{"LYRICS", std::string(63000, 'l')}});
  struct Case {
    const char* what;
    std::string file;
    int status;
    std::string after;  // what must follow the last page of ours, byte for byte
  };
  const Case cases[] = {
      {"another stream's page among the audio", vorbis.substr(0, last) + other + vorbis.substr(last), 0, ""},
      {"a few bytes that are no page at the end", vorbis + "TRAILING BYTES", 0, "TRAILING BYTES"},
      {"bytes that are no page, then pages", vorbis.substr(0, last) + "JUNK" + vorbis.substr(last), 11, ""},
      {"more bytes that are no page than a tag holds", vorbis + std::string(70000, 'x'), 11, ""},
      // A download cut short: what is left of the last page cannot be
      // renumbered, and is not thrown away.
      {"the last page cut in its table of segments", vorbis.substr(0, last + 28), 11, ""},
      {"the last page cut in its body", vorbis.substr(0, vorbis.size() - 1), 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.ogg", c.file);
    WriteResult r = WriteFileInfo(path, lyrics, {});
    EXPECT_EQ(r.status, c.status) << r.reason;
    const std::string now = ReadFile(path);
    if (c.status != 0) {
      EXPECT_EQ(now, c.file);
      continue;
    }
    EXPECT_EQ(Read(path)["LYRICS"], std::string(63000, 'l'));
    EXPECT_EQ(now.substr(now.size() - c.after.size()), c.after);
    if (c.file.find(other) != std::string::npos) {
      EXPECT_NE(now.find(other), std::string::npos);
      ExpectSameAudio(c.file, now, 5, 3);
    }
  }
}

// ---- MP4 -------------------------------------------------------------------

// The bytes each chunk offset of the sound track points at (1000 each).
std::vector<std::string> Chunks(const std::string& file) {
  std::size_t at = file.find("stco");
  const bool wide = at == std::string::npos;
  if (wide) at = file.find("co64");
  std::vector<std::string> out;
  if (at == std::string::npos) return out;
  auto be = [&](std::size_t from, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(file[from + static_cast<std::size_t>(i)]);
    return v;
  };
  const std::uint64_t count = be(at + 8, 4);
  for (std::uint64_t k = 0; k < count; ++k) {
    const std::uint64_t offset = be(at + 12 + k * (wide ? 8 : 4), wide ? 8 : 4);
    out.push_back(offset + 1000 <= file.size() ? file.substr(offset, 1000) : "past the end");
  }
  return out;
}

const std::string kItems = Mp4Text("\xA9nam", "Song") + Mp4Text("\xA9" "ART", "One") +
                           Atom("trkn", DataAtom(0, std::string("\0\0\0\3\0\x0A\0\0", 8))) +
                           Atom("----", Atom("mean", std::string(4, '\0') + "com.apple.iTunes") +
                                            Atom("name", std::string(4, '\0') + "MOOD") + DataAtom(1, "calm")) +
                           Atom("covr", DataAtom(13, std::string(5000, 'J')));

TEST(WriteMp4, ItemsChangedAndChunkOffsetsKeptRight) {
  TempDir dir;
  const std::string free100 = Atom("free", std::string(92, '\0'));
  WriteRequest list;
  list.lists[static_cast<std::size_t>(Named::kArtist)] = std::vector<std::string>{"Three", "Four"};
  struct Case {
    const char* what;
    std::string file;
    WriteRequest request;
    WriteOptions options;
    bool in_place;
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {"moov before mdat, no room: a new file, the offsets moved", Mp4(kItems, true), Set({{"TITLE", "A longer title"}}),
       {}, false, {{"TITLE", "A longer title"}, {"ARTIST", "One"}, {"TRACK", "3"}, {"TRACKS", "10"}}},
      {"64-bit offsets moved too", Mp4(kItems, true, "", "", true), Set({{"ALBUM", "New album"}}), {}, false,
       {{"ALBUM", "New album"}, {"TITLE", "Song"}}},
      {"moov after mdat: the new one at the end, only its bytes written, the offsets as they were",
       Mp4(kItems, false), Set({{"TITLE", "A longer title"}}), {}, true, {{"TITLE", "A longer title"}}},
      {"a free atom after moov takes the growth", Mp4(kItems, true, "", free100), Set({{"TITLE", "A longer title"}}), {},
       true, {{"TITLE", "A longer title"}}},
      {"a free atom after ilst takes the growth", Mp4(kItems, true, free100), Set({{"COMPOSER", "Someone"}}), {}, true,
       {{"COMPOSER", "Someone"}, {"TITLE", "Song"}}},
      {"a shorter tag leaves a free atom behind", Mp4(kItems, true), WriteRequest{}, Remove({"PICTURES", "TITLE"}), true,
       {{"TITLE", ""}, {"PICTURE.0", "0"}, {"ARTIST", "One"}}},
      {"no udta: udta, meta and ilst made", Mp4("", true), Set({{"TITLE", "T"}, {"GENRE", "Jazz"}}), {}, false,
       {{"TITLE", "T"}, {"GENRE", "Jazz"}, {"TAGS", "MP4"}}},
      {"numbers: track, disc, tempo, compilation",
       Mp4(kItems, false), Set({{"TRACK", "4"}, {"DISCS", "2"}, {"BPM", "120"}, {"COMPILATION", "1"}, {"YEAR", "1999"}}), {},
       true, {{"TRACK", "4"}, {"TRACKS", "10"}, {"DISC", ""}, {"DISCS", "2"}, {"BPM", "120"}, {"COMPILATION", "1"}, {"YEAR", "1999"}}},
      {"several artists: one item, a data atom each", Mp4(kItems, false), list, {}, true,
       {{"ARTIST", "Three; Four"}, {"ARTIST.0", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.m4a", c.file);
    WriteResult r = WriteFileInfo(path, c.request, c.options);
    ASSERT_EQ(r.status, 0) << r.reason;
    EXPECT_EQ(r.in_place, c.in_place);
    const std::string now = ReadFile(path);
    // In place, the file keeps its length, or grows at its end only (a
    // moov moved there) with every byte before kept but the old moov's
    // type.
    if (c.in_place && now.size() != c.file.size()) {
      ASSERT_GT(now.size(), c.file.size());
      const std::size_t moov = c.file.rfind("moov") - 4;
      EXPECT_EQ(now.substr(0, moov), c.file.substr(0, moov));
      EXPECT_EQ(now.substr(moov + 4, 4), "free");
      EXPECT_EQ(now.substr(moov + 8, c.file.size() - moov - 8), c.file.substr(moov + 8));
    }
    EXPECT_EQ(Chunks(now), Chunks(c.file)) << "the chunk offsets point elsewhere";
    EXPECT_EQ(Chunks(now).size(), 3u);
    std::map<std::string, std::string> got = Read(path);
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    EXPECT_EQ(got["DURATION"], "10.000");
    // The items not asked about, byte for byte.
    if (c.file.find("MOOD") != std::string::npos) {
      EXPECT_NE(now.find(kItems.substr(kItems.find("----") - 4, 8 + 24 + 12 + 20)), std::string::npos);
      if (!c.options.remove.empty()) continue;
      EXPECT_NE(now.find(Atom("covr", DataAtom(13, std::string(5000, 'J')))), std::string::npos);
    }
    // A second edit fits the room the first left.
    if (!c.in_place) {
      WriteResult again = WriteFileInfo(path, Set({{"ALBUM", "Another album"}}), {});
      EXPECT_TRUE(again.in_place) << again.reason;
      EXPECT_EQ(Chunks(ReadFile(path)), Chunks(c.file));
    }
  }
}

TEST(WriteMp4, FramesReadBackAndRefusals) {
  TempDir dir;
  const std::string file = Mp4(kItems, true);
  const std::string path = dir.Write("a.m4a", file);
  WriteResult back = WriteFileInfo(path, ReadBack(path), {});
  EXPECT_TRUE(back.unchanged) << back.reason;
  EXPECT_EQ(ReadFile(path), file);
  std::map<std::string, std::string> got = Read(path);
  ASSERT_EQ(got["FRAME.0"], "5");
  ASSERT_EQ(got["FRAME.4.ID"] + "=" + got["FRAME.4.TEXT"], "----:com.apple.iTunes:MOOD=calm");
  WriteRequest r;
  r.frames.emplace(6);
  (*r.frames)[1].id = "";           // the artist removed
  (*r.frames)[3].text = "restless";  // the free-form item's text
  (*r.frames)[5].id = "\xC2\xA9grp";  // a new item: ©grp
  (*r.frames)[5].text = "Group";
  ASSERT_EQ(WriteFileInfo(path, r, {}).status, 0);
  got = Read(path);
  EXPECT_EQ(got["ARTIST"], "");
  EXPECT_EQ(got["FRAME.0"], "5");
  EXPECT_EQ(got["FRAME.3.ID"] + "=" + got["FRAME.3.TEXT"], "----:com.apple.iTunes:MOOD=restless");
  EXPECT_EQ(got["FRAME.5.ID"] + "=" + got["FRAME.5.TEXT"], "\xC2\xA9grp=Group");
  EXPECT_EQ(Chunks(ReadFile(path)), Chunks(file));
  // A number pair renamed to a text item keeps the text it showed: its
  // binary bytes would read as other text there.
  const std::string q = dir.Write("c.m4a", file);
  ASSERT_EQ(Read(q)["FRAME.3.ID"], "trkn");
  WriteRequest rename_trkn;
  rename_trkn.frames.emplace(3);
  (*rename_trkn.frames)[2].id = "\xC2\xA9grp";
  ASSERT_EQ(WriteFileInfo(q, rename_trkn, {}).status, 0);
  got = Read(q);
  EXPECT_EQ(got["FRAME.5.ID"] + "=" + got["FRAME.5.TEXT"], "\xC2\xA9grp=3/10");
  EXPECT_EQ(got["TRACK"], "");

  struct Case {
    const char* what;
    std::string file;
    WriteRequest request;
    int status;
  };
  WriteRequest tempo_text, to_tempo;
  tempo_text.frames.emplace(6);
  (*tempo_text.frames)[5].id = "tmpo";
  (*tempo_text.frames)[5].text = "120";
  to_tempo.frames.emplace(1);
  (*to_tempo.frames)[0].id = "tmpo";
  WriteRequest trkn_text;
  trkn_text.frames.emplace(3);
  (*trkn_text.frames)[2].text = "7/8";
  const std::string atoms = Mp4(kItems, true);
  std::string past_end = atoms;
  past_end.replace(atoms.find("mdat") - 4, 4, Be32(1 << 30));
  std::string hidden = atoms;  // an mdia "to the end": its chunk table could not be moved with certainty
  hidden.replace(hidden.find("mdia") - 4, 4, Be32(0));
  const Case cases[] = {
      {"a track that is no number", atoms, Set({{"TRACK", "four"}}), 14},
      {"a track whose atoms cannot be followed, when the offsets must move", hidden, Set({{"TITLE", "A longer title"}}), 11},
      {"text for a binary item", atoms, trkn_text, 14},
      {"a tempo item from text", atoms, tempo_text, 14},
      {"a text item renamed to a tempo", atoms, to_tempo, 14},
      {"a new picture that is no image", atoms, [&] {
         WriteRequest p;
         p.pictures.emplace(2);
         (*p.pictures)[1].file = dir.Write("not-an-image.txt", "plain text");
         return p;
       }(), 16},
      {"an atom past the end", past_end, Set({{"TITLE", "x"}}), 11},
      {"a fragmented file", atoms + Atom("moof", std::string(16, '\0')), Set({{"TITLE", "x"}}), 10},
      {"no moov", Atom("ftyp", "M4A " + Be32(0)) + Atom("mdat", "x"), Set({{"TITLE", "x"}}), 11},
      // An atom "to the end" inside moov would take in a udta added after it.
      {"an atom of no size in moov",
       Atom("ftyp", "M4A " + Be32(0)) + Atom("moov", Atom("mvhd", std::string(100, '\0')) + Be32(0) + "skip" + "xxxx"),
       Set({{"TITLE", "x"}}), 11},
      {"two moov atoms", Atom("ftyp", "M4A " + Be32(0)) + Atom("moov", "") + Mp4(kItems, true).substr(16),
       Set({{"TITLE", "x"}}), 11},
      // Only free atoms between them, as a move left off leaves two copies
      // of one movie; but the first has no tracks, so it is no copy.
      {"a moov without tracks, then free room and the movie", [] {
         const std::string file = Mp4(kItems, false);
         const std::size_t moov = file.rfind("moov") - 4;
         return file.substr(0, moov) + Atom("moov", "") + Atom("free", std::string(50, '\0')) + file.substr(moov);
       }(),
       Set({{"TITLE", "x"}}), 11},
      {"udta whose atoms do not fill it",
       Atom("ftyp", "M4A " + Be32(0)) + Atom("moov", Atom("mvhd", std::string(100, '\0')) + Atom("udta", Be32(100) + "junk")),
       Set({{"TITLE", "x"}}), 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = dir.Write("b.m4a", c.file);
    WriteResult w = WriteFileInfo(p, c.request, {});
    EXPECT_EQ(w.status, c.status) << w.reason;
    EXPECT_EQ(ReadFile(p), c.file);
  }
}

// ---- pictures --------------------------------------------------------------

// mpgReadPicture's bytes from each container's place for them, in the
// order mpgReadInfo lists the pictures.
TEST(ExportPicture, EachContainersPicturesInTheirOrder) {
  TempDir dir;
  auto image = [](char fill, std::size_t size) {
    std::string b = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(size, fill);
    for (std::size_t i = 8; i < b.size(); i += 997) b[i] = static_cast<char>(i);
    return b;
  };
  auto block = [](const std::string& data, std::string_view desc) {
    return Be32(3) + Be32(9) + "image/png" + Be32(static_cast<std::uint32_t>(desc.size())) + std::string(desc) +
           Be32(64) + Be32(64) + Be32(24) + Be32(0) + Be32(static_cast<std::uint32_t>(data.size())) + data;
  };
  const std::string first = image('a', 3 << 20), second = image('b', 70000), third = image('c', 500);
  const std::string flac = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(6, block(first, "one")) +
                           FlacBlock(4, VorbisComment({"TITLE=x", "METADATA_BLOCK_PICTURE=" + Base64(block(second, "two"))})) +
                           FlacBlock(6, block(third, "three"), true) + kFlacAudio;
  const std::string ogg =
      Vorbis(VorbisCommentPacket({"TITLE=x", "METADATA_BLOCK_PICTURE=" + Base64(block(second, "two")),
                                  "metadata_block_picture=" + Base64(block(third, "three"))}));
  const std::string mp4 = Mp4(Mp4Text("\xA9nam", "x") + Atom("covr", DataAtom(14, first) + DataAtom(14, third)), false);
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {flac, {first, second, third}}, {ogg, {second, third}}, {mp4, {first, third}}};
  for (const auto& [file, pictures] : cases) {
    SCOPED_TRACE(file.substr(0, 8));
    const std::string path = dir.Write("a.audio", file);
    std::map<std::string, std::string> got = Read(path);
    EXPECT_EQ(got["PICTURE.0"], std::to_string(pictures.size()));
    for (std::size_t n = 1; n <= pictures.size(); ++n) {
      PictureResult r = ExportPicture(path, static_cast<long>(n), dir.path() + "/out.png");
      ASSERT_EQ(r.status, 0) << r.reason;
      EXPECT_EQ(ReadFile(dir.path() + "/out.png"), pictures[n - 1]) << "picture " << n;
      EXPECT_EQ(got["PICTURE." + std::to_string(n) + ".SIZE"], std::to_string(pictures[n - 1].size()));
    }
    EXPECT_EQ(ExportPicture(path, static_cast<long>(pictures.size() + 1), dir.path() + "/out.png").status, 14);
  }
}

// PICTURE.i on each container: an image replaced, one added, one of a
// description already there put in its place; the others byte for byte.
TEST(WritePictures, EachContainerTakesNewImages) {
  TempDir dir;
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(3000, 'n');
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(5000, 'j');
  const std::string png_path = dir.Write("new.png", png), jpeg_path = dir.Write("new.jpg", jpeg);
  const std::string old_image(20000, 'P');  // PictureBlock's data
  auto block = [](const std::string& data, std::string_view desc) {
    return Be32(3) + Be32(9) + "image/png" + Be32(static_cast<std::uint32_t>(desc.size())) + std::string(desc) +
           Be32(64) + Be32(64) + Be32(24) + Be32(0) + Be32(static_cast<std::uint32_t>(data.size())) + data;
  };
  const std::string second(700, 's');
  const std::string files[] = {
      Flac(kEntries),
      Vorbis(VorbisCommentPacket({"TITLE=x", "METADATA_BLOCK_PICTURE=" + Base64(PictureBlock(20000)),
                                  "METADATA_BLOCK_PICTURE=" + Base64(block(second, "Second"))})),
      Mp4(Mp4Text("\xA9nam", "x") + Atom("covr", DataAtom(13, old_image)), true),
  };
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 8));
    const std::string path = dir.Write("a.audio", file);
    const int had = std::stoi(Read(path)["PICTURE.0"]);
    WriteRequest r;
    r.pictures.emplace(static_cast<std::size_t>(had + 1));
    (*r.pictures)[0].file = jpeg_path;                      // the first image replaced
    (*r.pictures)[static_cast<std::size_t>(had)].file = png_path;  // one added
    (*r.pictures)[static_cast<std::size_t>(had)].desc = "Added";
    WriteResult w = WriteFileInfo(path, r, {});
    ASSERT_EQ(w.status, 0) << w.reason;
    std::map<std::string, std::string> got = Read(path);
    ASSERT_EQ(got["PICTURE.0"], std::to_string(had + 1));
    auto picture = [&](int n) {
      EXPECT_EQ(ExportPicture(path, n, dir.path() + "/out").status, 0);
      return ReadFile(dir.path() + "/out");
    };
    EXPECT_EQ(picture(1), jpeg);
    EXPECT_EQ(got["PICTURE.1.MIME"], "image/jpeg");
    EXPECT_EQ(picture(had + 1), png);
    EXPECT_EQ(got["PICTURE." + std::to_string(had + 1) + ".MIME"], "image/png");
    if (had == 2) {
      EXPECT_EQ(picture(2), second);
    }
    // Every picture removed and one given in the same call: only that one
    // is left (the entries add pictures once the old ones are gone).
    {
      const std::string copy = dir.Write("b.audio", file);
      WriteRequest only;
      only.pictures.emplace(1);
      (*only.pictures)[0].file = png_path;
      WriteResult done = WriteFileInfo(copy, only, Remove({"PICTURES"}));
      ASSERT_EQ(done.status, 0) << done.reason;
      EXPECT_EQ(Read(copy)["PICTURE.0"], "1");
      EXPECT_EQ(ExportPicture(copy, 1, dir.path() + "/only").status, 0);
      EXPECT_EQ(ReadFile(dir.path() + "/only"), png);
    }
    // A new entry of the description "Added" takes that picture's place.
    if (file.find("ftyp") == std::string::npos) {
      WriteRequest again;
      again.pictures.emplace(static_cast<std::size_t>(had + 2));
      (*again.pictures)[static_cast<std::size_t>(had + 1)].file = jpeg_path;
      (*again.pictures)[static_cast<std::size_t>(had + 1)].desc = "Added";
      ASSERT_EQ(WriteFileInfo(path, again, {}).status, 0);
      EXPECT_EQ(Read(path)["PICTURE.0"], std::to_string(had + 1));
      EXPECT_EQ(picture(had + 1), jpeg);
    }
  }
}

// PICTURE.i that asks nothing new (the pictures as read, an entry past them
// without a file) changes nothing; what cannot be a picture is refused with
// the file untouched, as for MP3.
TEST(WritePictures, NothingAskedAndRefusals) {
  TempDir dir;
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(100, 'j');
  const std::string text = dir.Write("notes.txt", "not an image");
  // Larger than a FLAC block or an Ogg picture holds: its size alone tells
  // (a sparse file, never read).
  const std::string huge = dir.Write("huge.jpg", jpeg);
  ASSERT_EQ(::truncate(huge.c_str(), 65 << 20), 0);
  for (const std::string& file : {Flac(kEntries), Vorbis(VorbisCommentPacket({"TITLE=x", "METADATA_BLOCK_PICTURE=" + Base64(PictureBlock(300))}))}) {
    SCOPED_TRACE(file.substr(0, 4));
    const std::string path = dir.Write("a.audio", file);
    std::map<std::string, std::string> got = Read(path);
    ASSERT_EQ(got["PICTURE.0"], "1");
    // As read, and an entry past them with a description alone.
    WriteRequest same;
    same.pictures.emplace(2);
    (*same.pictures)[0] = {got["PICTURE.1.TYPE"], got["PICTURE.1.DESC"], ""};
    (*same.pictures)[1].desc = "no file: no picture";
    EXPECT_TRUE(WriteFileInfo(path, same, {}).unchanged);
    (*same.pictures)[0].type = "";  // no type: the one it has
    EXPECT_TRUE(WriteFileInfo(path, same, {}).unchanged);
    (*same.pictures)[0].desc = "Changed";  // and with a change, still no new picture
    ASSERT_EQ(WriteFileInfo(path, same, {}).status, 0);
    EXPECT_EQ(Read(path)["PICTURE.0"], "1");
    EXPECT_EQ(Read(path)["PICTURE.1.DESC"], "Changed");
    const std::string before = ReadFile(path);
    const struct {
      PictureChange change;
      int status;
    } bad[] = {{{"x", "", ""}, 14}, {{"-1", "", ""}, 14}, {{"21", "", ""}, 14}, {{"99999999999999999999999", "", ""}, 14},
               {{"", "", dir.path() + "/missing.jpg"}, 15}, {{"", "", text + "/cover.jpg"}, 15}, {{"", "", dir.path()}, 15},
               {{"", "", text}, 16}, {{"", "", huge}, 13}};
    for (const auto& b : bad) {
      WriteRequest r;
      r.pictures.emplace(1, b.change);
      WriteResult w = WriteFileInfo(path, r, {});
      EXPECT_EQ(w.status, b.status) << w.reason;
      EXPECT_EQ(ReadFile(path), before);
    }
    // An image that cannot be opened (the second file the write opens).
    testing_support::FaultyFiles files;
    files.before = [&](testing_support::FileCall call, int n) {
      if (call == testing_support::FileCall::kOpen && n == 2) files.Arm({.at = 1, .error = EACCES});
    };
    WriteRequest r;
    r.pictures.emplace(1, PictureChange{"", "", huge});
    WriteResult w = WriteFileInfo(path, r, {});
    files.before = nullptr;
    files.Disarm();
    EXPECT_EQ(w.status, 15);
    EXPECT_EQ(w.reason, "PICTURE.1.FILE " + huge + ": cannot open: Permission denied");
    EXPECT_EQ(ReadFile(path), before);
  }
}

// Killed before each of its file calls in turn, a write that makes a new
// file leaves the name holding the old bytes or the new ones. The kills
// are placed through the table of file calls, not by timing.
TEST(WriteFormats, KilledAtAnyCallTheOldFileOrTheNewOne) {
  TempDir dir;
  std::string long_audio;
  for (int i = 0; i < 40; ++i) long_audio += kFlacAudio;  // 2.4 MB: copied in several pieces
  const std::string flac = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, VorbisComment({"TITLE=x"}), true) + long_audio;
  const std::string ogg = Vorbis(VorbisCommentPacket({"TITLE=Song", "COMMENT=" + std::string(60000, 'c')}), 400);
  std::string mp4 = Mp4(kItems, true);
  mp4.insert(mp4.size() - 3000, long_audio);  // mdat of 2.4 MB more
  mp4.replace(mp4.size() - 3000 - long_audio.size() - 8, 4, Be32(static_cast<std::uint32_t>(8 + 3000 + long_audio.size())));
  for (const std::string& big : {flac, ogg, mp4}) {
    const WriteRequest grow = Set({{"LYRICS", std::string(20000, 'l')}});
    std::string want_path = dir.Write("want", big);
    const int calls = testing_support::CountFileCalls([&] { ASSERT_EQ(WriteFileInfo(want_path, grow, {}).status, 0); });
    const std::string want = ReadFile(want_path);
    ASSERT_NE(want, big);
    int olds = 0, news = 0;
    for (int kill_at = 1; kill_at <= calls + 1; ++kill_at) {
      std::string victim = dir.Write("victim", big);
      const bool killed = testing_support::KilledBeforeCall(kill_at, [&] { WriteFileInfo(victim, grow, {}); });
      EXPECT_EQ(killed, kill_at <= calls) << "kill before call " << kill_at;
      const std::string now = ReadFile(victim);
      EXPECT_TRUE(now == big || now == want) << "killed before call " << kill_at << ": " << now.size() << " bytes";
      (now == big ? olds : news)++;
      // A killed writer may leave its new file behind.
      if (DIR* d = ::opendir(dir.path().c_str())) {
        while (dirent* e = ::readdir(d))
          if (std::string(e->d_name).rfind(".victim.snt-", 0) == 0) ::unlink((dir.path() + "/" + e->d_name).c_str());
        ::closedir(d);
      }
    }
    EXPECT_GT(olds, 0);
    EXPECT_GT(news, 1);
  }
}

// A moov that grows past its room while it is the file's last atom goes to
// the end in steps, the file flushed between them: killed before any of
// its calls, the file holds the old moov first (with free room after it,
// or a second moov after it, which players pass over) or the new one; the
// audio is where it was; and the next write of it is made as any other.
TEST(WriteFormats, KilledWhileMoovMovesToTheEnd) {
  TempDir dir;
  const std::string big = Mp4(kItems, false);
  const WriteRequest grow = Set({{"LYRICS", std::string(20000, 'l')}});
  std::string want_path = dir.Write("want", big);
  const int calls = testing_support::CountFileCalls([&] { ASSERT_EQ(WriteFileInfo(want_path, grow, {}).status, 0); });
  const std::string want = ReadFile(want_path);
  std::map<std::string, int> states;
  for (int kill_at = 1; kill_at <= calls + 1; ++kill_at) {
    SCOPED_TRACE("killed before call " + std::to_string(kill_at));
    const std::string victim = dir.Write("victim", big);
    testing_support::KilledBeforeCall(kill_at, [&] { WriteFileInfo(victim, grow, {}); });
    const std::string now = ReadFile(victim);
    EXPECT_EQ(Chunks(now), Chunks(big));
    const std::map<std::string, std::string> read = Read(victim);
    const bool moved = read.at("LYRICS") == std::string(20000, 'l');
    EXPECT_TRUE(moved || read.at("LYRICS").empty());
    EXPECT_EQ(read.at("TITLE"), "Song");
    std::size_t moovs = 0;
    for (std::size_t at = now.find("moov"); at != std::string::npos; at = now.find("moov", at + 1)) ++moovs;
    states[now == big ? "old" : now == want ? "new" : moved ? "moved, more" : moovs == 2 ? "two moovs" : "old, free room after"]++;
    // Written again: as any file is.
    WriteResult again = WriteFileInfo(victim, grow, {});
    EXPECT_EQ(again.status, 0) << again.reason;
    EXPECT_TRUE(Read(victim).at("LYRICS") == std::string(20000, 'l'));
    EXPECT_EQ(Chunks(ReadFile(victim)), Chunks(big));
  }
  for (const auto& [state, n] : states) std::fprintf(stderr, "moov moved to the end, killed: %d left the file %s\n", n, state.c_str());
  EXPECT_GT(states["old"], 0);
  EXPECT_GT(states["new"], 0);
  EXPECT_GT(states["two moovs"], 0);
}

}  // namespace
}  // namespace audio

namespace audio {
namespace {

// ID3 tags some taggers put around another format (an ID3v2 tag in front
// of a FLAC stream, ID3v1 blocks after it), which that format's players
// do not read: kept byte for byte unless asked, removed on request (nov1,
// noid3v2), an ID3v1 block kept in step with v1.
TEST(WriteFormats, Id3TagsAroundAnotherFormat) {
  TempDir dir;
  const std::string front = mpeg_fixtures::Tag(4, mpeg_fixtures::Frame(4, "TIT2", "\3Stale"), 64);
  const std::string block = mpeg_fixtures::TagBlock("Stale v1", "Old artist");
  const std::string flac = Flac({"TITLE=Song", "ARTIST=One"});
  const std::string ogg = Vorbis(VorbisCommentPacket({"TITLE=Song", "ARTIST=One"}));
  const std::string mp4 = Mp4(Mp4Text("\xA9nam", "Song") + Mp4Text("\xA9" "ART", "One"), false);
  struct Case {
    const char* what;
    std::string file, options;
    std::string before, after;  // what the file holds around the stream afterwards
  };
  const Case cases[] = {
      {"FLAC, kept", front + flac + block, "", front, block},
      {"FLAC, nov1", front + flac + block, "nov1", front, ""},
      {"FLAC, noid3v2", front + flac + block, "noid3v2", "", block},
      {"FLAC, both", front + flac + block + block, "noid3v2 nov1", "", ""},
      {"FLAC, v1", front + flac + block, "v1", front, "v1"},
      {"Ogg, nov1", ogg + block, "nov1", "", ""},
      {"Ogg, v1=1251", ogg + block, "v1=1251", "", "v1"},
      {"MP4, kept", mp4 + block, "", "", block},
      {"MP4, nov1", mp4 + block, "nov1", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a", c.file);
    std::map<std::string, std::string> read = Read(path);
    EXPECT_EQ(read["TITLE"], "Song");
    EXPECT_NE(read["TAGS"].find("ID3v1"), std::string::npos) << read["TAGS"];
    WriteResult r = WriteFileInfo(path, Set({{"TITLE", "New"}}), *ParseWriteOptions(c.options));
    ASSERT_EQ(r.status, 0) << r.reason;
    const std::string now = ReadFile(path);
    EXPECT_EQ(now.substr(0, c.before.size()), c.before);
    if (c.after == "v1") {
      const std::string v1 = now.substr(now.size() - 128);
      EXPECT_EQ(v1.substr(0, 6), "TAGNew");
      EXPECT_EQ(v1.substr(33, 3), "One");
    } else {
      EXPECT_EQ(now.substr(now.size() - c.after.size()), c.after);
      if (c.after.empty()) {
        EXPECT_EQ(now.find("TAGStale"), std::string::npos);
      }
    }
    read = Read(path);
    EXPECT_EQ(read["TITLE"], "New");
    EXPECT_EQ(read["VALID"], "1");
    // Asked alone, on a file that holds them, the options are a change too.
    if (!c.options.empty() && c.after != "v1") {
      const std::string again = dir.Write("b", c.file);
      EXPECT_FALSE(WriteFileInfo(again, FieldValues{}, *ParseWriteOptions(c.options)).unchanged);
      EXPECT_EQ(Read(again)["TITLE"], "Song");
    }
  }
  // An MP4 whose moov, last in the file, outgrows its room while the tag
  // in front goes: one new file rather than steps at the end.
  const std::string path = dir.Write("c", front + mp4);
  WriteResult r = WriteFileInfo(path, Set({{"TITLE", "A title longer than the room"}}), *ParseWriteOptions("noid3v2"));
  ASSERT_EQ(r.status, 0) << r.reason;
  EXPECT_FALSE(r.in_place);
  EXPECT_EQ(ReadFile(path).substr(4, 4), "ftyp");
  EXPECT_EQ(Read(path)["TITLE"], "A title longer than the room");
}

// "TAG" 128 bytes before the end of a FLAC file whose metadata runs on
// past it is text inside a block, not an ID3v1 block: not listed, and
// neither v1 nor nov1 writes over it.
TEST(WriteFormats, TagInsideFlacMetadataIsNoId3v1Block) {
  TempDir dir;
  const std::string note = std::string(100, 'c') + "TAG" + std::string(50, 'c');
  std::string file = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(1, std::string(100, '\0')) +
                     FlacBlock(4, VorbisComment({"TITLE=Song", "COMMENT=" + note}), true);
  // Audio up to where the comment's "TAG" is 128 bytes before the end.
  const std::size_t tag_at = file.find("TAG");
  file += std::string(tag_at + 128 - file.size(), '\0');
  ASSERT_EQ(file.substr(file.size() - 128, 3), "TAG");
  const std::string path = dir.Write("a", file);
  EXPECT_EQ(Read(path)["TAGS"], "Vorbis");
  for (const char* options : {"v1", "nov1"}) {
    SCOPED_TRACE(options);
    dir.Write("a", file);
    WriteResult r = WriteFileInfo(path, Set({{"TITLE", "New"}}), *ParseWriteOptions(options));
    ASSERT_EQ(r.status, 0) << r.reason;
    std::map<std::string, std::string> now = Read(path);
    EXPECT_EQ(now["TITLE"], "New");
    EXPECT_EQ(now["COMMENT"], note);
  }
}

// The same "TAG" inside the metadata, now 128 bytes before a real ID3v1
// block: the block after the stream is listed and kept in step, the text
// inside the block stays text (a write and a read of it agree on where the
// stream ends, before and after).
TEST(WriteFormats, TagInsideFlacMetadataBeforeARealId3v1Block) {
  TempDir dir;
  const std::string note = std::string(100, 'c') + "TAG" + std::string(50, 'c');
  std::string file = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, VorbisComment({"TITLE=Song", "COMMENT=" + note}), true);
  const std::size_t tag_at = file.find("TAG");
  file += std::string(tag_at + 128 - file.size(), '\0') + mpeg_fixtures::TagBlock("Old", "Band");
  ASSERT_EQ(file.substr(file.size() - 256, 3), "TAG");
  const std::string path = dir.Write("a", file);
  std::map<std::string, std::string> read = Read(path);
  EXPECT_EQ(read["TAGS"], "Vorbis ID3v1");
  EXPECT_EQ(read["COMMENT"], note);
  for (const char* options : {"", "v1", "nov1"}) {
    SCOPED_TRACE(options);
    dir.Write("a", file);
    WriteResult r = WriteFileInfo(path, Set({{"TITLE", "New"}}), *ParseWriteOptions(options));
    ASSERT_EQ(r.status, 0) << r.reason;
    const std::string now = ReadFile(path);
    std::map<std::string, std::string> after = Read(path);
    EXPECT_EQ(after["TITLE"], "New");
    EXPECT_EQ(after["COMMENT"], note);
    if (std::string(options) == "nov1") {
      EXPECT_EQ(after["TAGS"], "Vorbis");
      EXPECT_EQ(now.find("Band"), std::string::npos);
    } else {
      EXPECT_EQ(after["TAGS"], "Vorbis ID3v1");
      EXPECT_EQ(now.substr(now.size() - 128, 6), std::string(options) == "v1" ? "TAGNew" : "TAGOld");
    }
  }
}

// A tag that grows in front of audio of a megabyte or more gets the
// padding that moves the audio by whole 4 KiB blocks, and the new file
// shares the audio's whole blocks with the old one (btrfs, XFS) instead of
// copying them; where the file system cannot share (ext4, tmpfs) the same
// bytes are read and written. Either way the audio is the old audio.
TEST(WriteFormats, GrownTagsMoveLargeAudioByWholeBlocks) {
  std::string audio(1200 * 1024, '\0');
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 + i / 4099);
  std::string frames;
  while (frames.size() < audio.size()) frames += mpeg_fixtures::Frames(100);
  struct Case {
    const char* what;
    std::string file, audio;  // the audio: what ends the file
  } cases[] = {
      {"MP3", mpeg_fixtures::Tag24(mpeg_fixtures::Frame24("TIT2", "\3Old"), 0) + frames, frames},
      {"FLAC", "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, VorbisComment({"TITLE=Old"}), true) + audio, audio},
      {"MP4", Mp4(Mp4Text("\xA9nam", "Old"), true) + Atom("mdat", audio), Atom("mdat", audio)},
  };
  // The padding that moves a stretch by whole blocks: the least where it
  // already does, else up to a block more.
  EXPECT_EQ(SharingPadding(4096, 2048, 2048), 2048);
  for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{25, 100}, {5000, 10}, {4096, 4097}, {0, 8191}}) {
    const std::int64_t padding = SharingPadding(from, to, 2048);
    EXPECT_EQ((to + padding - from) % 4096, 0) << from << " " << to;
    EXPECT_GE(padding, 2048);
    EXPECT_LT(padding, 2048 + 4096);
  }
  const std::string title = "A title that no longer fits where the old one was";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t old_at = static_cast<std::int64_t>(c.file.size() - c.audio.size());
    auto check = [&](const std::string& now) {
      ASSERT_GT(now.size(), c.file.size());
      const std::int64_t new_at = static_cast<std::int64_t>(now.size() - c.audio.size());
      EXPECT_EQ((new_at - old_at) % 4096, 0) << old_at << " -> " << new_at;
      EXPECT_TRUE(now.compare(static_cast<std::size_t>(new_at), c.audio.size(), c.audio) == 0);
    };
    {
      TempDir dir;
      const std::string path = dir.Write("a", c.file);
      testing_support::FaultyFiles files;  // counts calls, fails none
      ASSERT_EQ(WriteFileInfo(path, Set({{"TITLE", title}}), {}).status, 0);
      EXPECT_EQ(files.count(testing_support::FileCall::kCloneRange), 1);
      check(ReadFile(path));
      EXPECT_EQ(Read(path)["TITLE"], title);
    }
    {
      testing_support::MemoryFiles memory;
      const std::string path = memory.Write("a", c.file);
      ASSERT_EQ(WriteFileInfo(path, Set({{"TITLE", title}}), {}).status, 0);
      EXPECT_EQ(memory.shared(), 1);
      check(memory.Read("a"));
      EXPECT_EQ(Read(path)["TITLE"], title);
    }
  }
}

// A moov whose size is 0 ("to the end of the file") would hold whatever a
// writer put after it: such a file is refused, untouched.
TEST(WriteFormats, AMoovToTheEndOfTheFileIsRefused) {
  TempDir dir;
  std::string file = Mp4(Mp4Text("\xA9nam", "Old"), false);
  const std::size_t moov = file.find("moov") - 4;
  file.replace(moov, 4, std::string(4, '\0'));
  const std::string path = dir.Write("a.m4a", file);
  WriteResult r = WriteFileInfo(path, Set({{"TITLE", "A title much longer than the room there is"}}), {});
  EXPECT_EQ(r.status, 11) << r.reason;
  EXPECT_EQ(ReadFile(path), file);
}

// sync=0, for a batch that accepts losing an edit (never the file) to a
// power cut: the folder is not flushed after a new file is renamed into it;
// the new file still is, before the rename, and each step of a moov moved
// to the end before the next. The file holds the edit either way.
TEST(WriteFormats, TheBatchOptionLeavesTheFolderUnflushed) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    const char* field;
    std::string value;
    int saved;  // flushes sync=0 leaves out
  } rows[] = {
      {"mp3, a tag that grows: a new file", mpeg_fixtures::Frames(50), "TITLE", "A title", 1},
      {"flac without padding: a new file", Flac(kEntries, 0), "LYRICS", std::string(5000, 'l'), 1},
      {"mp4, moov last: moved in steps", Mp4(kItems, false), "LYRICS", std::string(20000, 'l'), 0},
  };
  for (const auto& r : rows) {
    int flushes[2] = {};
    for (int batch = 0; batch < 2; ++batch) {
      SCOPED_TRACE(std::string(r.name) + (batch ? ", sync=0" : ""));
      const std::string path = dir.Write("f", r.bytes);
      testing_support::FaultyFiles calls;
      const WriteResult w = WriteFileInfo(path, Set({{r.field, r.value}}), *ParseWriteOptions(batch ? "sync=0" : "SYNC=1"));
      ASSERT_EQ(w.status, 0) << w.reason;
      flushes[batch] = calls.count(testing_support::FileCall::kFsync);
      EXPECT_TRUE(Read(path).at(r.field) == r.value);
    }
    EXPECT_GE(flushes[1], 1) << r.name;  // the new bytes reach the disk before they count
    EXPECT_EQ(flushes[0] - flushes[1], r.saved) << r.name;
  }
  EXPECT_FALSE(ParseWriteOptions("sync=2"));
}

}  // namespace
}  // namespace audio
