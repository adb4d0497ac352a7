// FLAC, Ogg and MP4 files built byte by byte the way taggers get them
// wrong, and the way they get large: sizes that lie, a comment packet over
// many pages, a cover of megabytes that must not be read, moov after mdat.
#include <gtest/gtest.h>

#include <map>

#include "audio/export_picture.h"
#include "audio/format_fixtures.h"
#include "audio/read_info.h"
#include "audio/write_info.h"
#include "mpeg/fixtures.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using testing_support::TempDir;
using namespace format_fixtures;

std::map<std::string, std::string> Values(const FileInfo& info) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : info.values) out[std::string(k)] = v;
  for (const auto& [k, v] : info.lists) out[k] = v;
  return out;
}

TEST(Formats, FlacAsTaggersLeaveIt) {
  TempDir dir;
  const std::string audio(50000, 'A');
  struct Case {
    const char* what;
    std::string file;
    std::map<std::string, std::string> want;
  };
  const std::string comment = VorbisComment({"TITLE=Song", "artist=One", "ARTIST=Two", "TRACKNUMBER=03/10", "DATE=2004-05-06"});
  // An entry whose length runs past its block: the entries before it stay.
  std::string lying = VorbisComment({"TITLE=Kept", "ALBUM=Cut"});
  lying.replace(lying.size() - 13, 4, Le32(100000));
  const Case cases[] = {
      {"every field and a 3 MB picture read only as far as its size",
       "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(6, PictureBlock(3 << 20)) + FlacBlock(4, comment, true) + audio,
       {{"FORMAT", "flac"}, {"CODEC", "flac"}, {"TITLE", "Song"}, {"ARTIST", "One; Two"}, {"ARTIST.0", "2"},
        {"TRACK", "3"}, {"TRACKS", "10"}, {"YEAR", "2004"}, {"DATE", "2004-05-06"}, {"VALID", "1"},
        {"SAMPLERATE", "44100"}, {"CHANNELS", "2"}, {"BITSPERSAMPLE", "16"}, {"DURATION", "10.000"}, {"BITRATE", "40"},
        {"PICTURE.0", "1"}, {"PICTURE.1.SIZE", "3145728"}, {"PICTURE.1.MIME", "image/jpeg"}, {"PICTURE.1.DESC", "Front"},
        {"TAGS", "Vorbis"}}},
      {"a comment entry longer than its block",
       "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, lying, true) + audio,
       {{"TITLE", "Kept"}, {"ALBUM", ""}, {"VALID", "1"}}},
      {"a block past the end of the file", "fLaC" + FlacBlock(0, StreamInfo()) + "\x84\x7F\xFF\xFF" + "TITLE",
       {{"FORMAT", "flac"}, {"TITLE", ""}, {"VALID", "1"}}},
      {"no stream information", "fLaC" + FlacBlock(4, comment, true) + audio,
       {{"TITLE", "Song"}, {"VALID", "2"}, {"SAMPLERATE", ""}, {"DURATION", ""}}},
      {"nothing after the mark", "fLaC", {{"FORMAT", "flac"}, {"VALID", "2"}, {"TAGS", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.flac", c.file);
    ReadOptions options;
    options.lists = options.pictures = options.frames = true;
    FileInfo info = ReadFileInfo(path, options);
    ASSERT_EQ(info.status, 0);
    std::map<std::string, std::string> got = Values(info);
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    EXPECT_LT(info.bytes_read, 64 * 1024);  // never the picture, never the audio
  }
}

TEST(Formats, OggCommentsOverManyPagesAndOtherStreams) {
  TempDir dir;
  std::string id = std::string("\x01vorbis", 7) + Le32(0) + std::string(1, '\x02') + Le32(48000) + Le32(0) + Le32(96000) +
                   Le32(0) + std::string("\xB8\x01", 2);
  // A 450 KB picture first in the comment (600 KB of base64), spread over
  // pages of 255 * 255 bytes, then the title.
  std::string picture = "METADATA_BLOCK_PICTURE=" + Base64(PictureBlock(450000));
  std::string comment = std::string("\x03vorbis", 7) + VorbisComment({picture, "TITLE=After the picture"}) + "\x01";
  std::string file = OggPage(7, 0, 0, id);
  std::uint32_t sequence = 1;
  for (std::size_t at = 0; at < comment.size(); at += 255 * 255) {
    const std::string part = comment.substr(at, 255 * 255);
    const bool last = at + part.size() >= comment.size();
    file += OggPage(7, sequence++, 0, part, last || part.size() % 255 != 0);
  }
  file += OggPage(7, sequence++, 0, std::string(3000, 'S'));  // setup header
  file += OggPage(7, sequence++, 480000, std::string(20000, 'a'));
  file += OggPage(9, 0, 999999999, std::string(100, 'o'));  // another stream's page last
  const std::string path = dir.Write("a.ogg", file);
  ReadOptions options;
  options.pictures = true;
  FileInfo info = ReadFileInfo(path, options);
  std::map<std::string, std::string> got = Values(info);
  EXPECT_EQ(got["FORMAT"], "ogg-vorbis");
  EXPECT_EQ(got["TITLE"], "After the picture");
  EXPECT_EQ(got["DURATION"], "10.000");  // 480,000 samples at 48 kHz, the other stream's page passed over
  EXPECT_EQ(got["BITRATE"], "96");       // the encoder's nominal rate
  EXPECT_EQ(got["CHANNELS"], "2");
  EXPECT_EQ(got["PICTURE.0"] + " " + got["PICTURE.1.MIME"] + " " + got["PICTURE.1.SIZE"], "1 image/jpeg 450000");
  EXPECT_LT(info.bytes_read, 200 * 1024);
  // Cut in the middle of the comment, in a page's header, in its table of
  // segments, before its second page, or a page of another version: what
  // came before it is all there is.
  const std::size_t second = file.find("OggS", 4);
  std::string other_version = file;
  other_version[second + 4] = 1;  // a page of a later version of Ogg, which this reader does not know
  for (const std::string& damaged : {file.substr(0, 100000), file.substr(0, second + 10), file.substr(0, second + 27 + 3),
                                     file.substr(0, second), other_version}) {
    SCOPED_TRACE(damaged.size());
    const std::string cut = dir.Write("cut.ogg", damaged);
    got = Values(ReadFileInfo(cut, ReadOptions{}));
    EXPECT_EQ(got["FORMAT"], "ogg-vorbis");
    EXPECT_EQ(got["TITLE"], "");
    // The last page, when it is there, still tells the length.
    EXPECT_EQ(got["VALID"], damaged.size() == file.size() ? "1" : "2");
  }
}

std::string Moov(bool full_meta) {
  std::string mdhd = Atom("mdhd", std::string(12, '\0') + Be32(44100) + Be32(441000) + std::string(4, '\0'));
  std::string hdlr = Atom("hdlr", std::string(8, '\0') + "soun" + std::string(12, '\0'));
  std::string entry = std::string(6, '\0') + std::string("\0\1", 2) + std::string(8, '\0') + std::string("\0\2\0\x10", 4) +
                      std::string(4, '\0') + Be32(44100u << 16);
  std::string stsd = Atom("stsd", Be32(0) + Be32(1) + Atom("mp4a", entry));
  std::string trak = Atom("trak", Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stsd))));
  std::string ilst = Atom("ilst", Atom("\xA9nam", DataAtom(1, "Title")) + Atom("trkn", DataAtom(0, std::string("\0\0\0\5\0\x0C\0\0", 8))) +
                                      Atom("gnre", DataAtom(0, std::string("\0\x12", 2))) +
                                      Atom("covr", DataAtom(13, std::string(2 << 20, 'J'))));
  std::string meta = Atom("meta", (full_meta ? Be32(0) : std::string()) + Atom("hdlr", std::string(24, '\0')) + ilst);
  return Atom("moov", trak + Atom("udta", meta));
}

TEST(Formats, Mp4AtomsWhereverTheyAre) {
  TempDir dir;
  const std::string ftyp = Atom("ftyp", "M4A " + Be32(0));
  // A 64-bit mdat of 1 MB before moov: passed over by its size.
  std::string mdat = Be32(1) + "mdat" + std::string(4, '\0') + Be32(16 + (1 << 20)) + std::string(1 << 20, 'm');
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"moov after a 64-bit mdat", ftyp + mdat + Moov(true)},
      {"meta without version and flags (QuickTime)", ftyp + Moov(false) + mdat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.m4a", c.file);
    ReadOptions options;
    options.pictures = true;
    FileInfo info = ReadFileInfo(path, options);
    std::map<std::string, std::string> got = Values(info);
    EXPECT_EQ(got["FORMAT"] + " " + got["CODEC"], "mp4 aac");
    EXPECT_EQ(got["TITLE"], "Title");
    EXPECT_EQ(got["TRACK"] + "/" + got["TRACKS"], "5/12");
    EXPECT_EQ(got["GENRE"], "Rock");  // numbered as ID3v1's list, one more
    EXPECT_EQ(got["DURATION"], "10.000");
    EXPECT_EQ(got["SAMPLERATE"] + " " + got["CHANNELS"], "44100 2");
    EXPECT_EQ(got["PICTURE.0"] + " " + got["PICTURE.1.MIME"] + " " + got["PICTURE.1.SIZE"], "1 image/jpeg 2097152");
    EXPECT_LT(info.bytes_read, 128 * 1024);  // neither the audio nor the cover
  }
  // A child larger than its parent: the walk stops there, nothing else read.
  std::string bad = Moov(true);
  bad.replace(8, 4, Be32(0x7FFFFFFF));
  const std::string path = dir.Write("bad.m4a", ftyp + bad);
  std::map<std::string, std::string> got = Values(ReadFileInfo(path, ReadOptions{}));
  EXPECT_EQ(got["FORMAT"], "mp4");
  EXPECT_EQ(got["VALID"], "2");
}

// The bit rate of a track of another codec than AAC and ALAC comes from its
// own description (AC-3's and E-AC-3's rate codes, btrt), else from its
// media data over its length: never from the whole file's size.
TEST(Formats, Mp4BitRateFromTheAudio) {
  TempDir dir;
  const std::string items = Mp4Text("\xA9nam", "T") + Atom("covr", DataAtom(13, std::string(200000, 'J')));
  struct Case {
    const char* what;
    std::string codec, boxes;
    const char* bitrate;
    const char* channels;
  };
  // dac3: fscod 0, bsid 8, bsmod 0, acmod 7 (3/2), lfeon 1, bit rate code
  // 8 (128 kbit/s); dec3: data rate 192, one substream of acmod 2.
  const Case cases[] = {
      {"AC-3", "ac-3", Atom("dac3", std::string("\x10\x3D\x00", 3)), "128", "6"},
      {"E-AC-3", "ec-3", Atom("dec3", std::string("\x06\x00\x20\x04\x00", 5)), "192", "2"},
      {"Opus with btrt", "Opus", Atom("dOps", std::string("\0\2", 2) + std::string(9, '\0')) + Atom("btrt", Be32(0) + Be32(0) + Be32(96000)),
       "96", "2"},
      {"FLAC: its media data over its length", "fLaC", "", "2", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.m4a", Mp4(items, true, "", "", false, c.codec, c.boxes));
    std::map<std::string, std::string> got = Values(ReadFileInfo(path, ReadOptions{}));
    EXPECT_EQ(got["VALID"], "1");
    EXPECT_EQ(got["BITRATE"], c.bitrate);
    EXPECT_EQ(got["CHANNELS"], c.channels);
  }
}

// A WAV file's tags come from its "id3 " chunk when it has one, read as an
// MP3 file's ID3v2 tag is (its frames and pictures too), else from its
// LIST/INFO chunk; never the two mixed.
TEST(Formats, WavTagsFromTheId3ChunkElseInfo) {
  TempDir dir;
  auto chunk = [](std::string_view id, const std::string& body) {
    return std::string(id) + Le32(static_cast<std::uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
  };
  const std::string fmt = chunk("fmt ", std::string("\1\0\2\0", 4) + Le32(44100) + Le32(176400) + std::string("\4\0\x10\0", 4));
  const std::string info = chunk("LIST", "INFO" + chunk("INAM", "InfoTitle") + chunk("IART", "InfoArtist"));
  const std::string id3 = chunk("id3 ", mpeg_fixtures::Tag(4, mpeg_fixtures::Frame(4, "TIT2", "\3Id3Title") +
                                                                   mpeg_fixtures::Frame(4, "APIC", std::string("\0image/png\0\3\0", 13) + "PNGDATA")));
  const std::string data = chunk("data", std::string(176400, '\0'));
  auto wave = [](const std::string& chunks) { return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks; };
  struct Case {
    const char* what;
    std::string file;
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {"INFO before the id3 chunk", wave(fmt + info + data + id3),
       {{"TITLE", "Id3Title"}, {"ARTIST", ""}, {"TAGS", "ID3v2.4 RIFF INFO"}, {"FRAME.0", "2"}, {"FRAME.1.ID", "TIT2"},
        {"PICTURE.0", "1"}, {"PICTURE.1.SIZE", "7"}, {"DURATION", "1.000"}}},
      {"the id3 chunk alone", wave(fmt + id3 + data), {{"TITLE", "Id3Title"}, {"TAGS", "ID3v2.4"}, {"FRAME.0", "2"}, {"PICTURE.0", "1"}}},
      {"INFO alone", wave(fmt + info + data),
       {{"TITLE", "InfoTitle"}, {"ARTIST", "InfoArtist"}, {"TAGS", "RIFF INFO"}, {"FRAME.0", "2"}, {"FRAME.2.ID", "IART"},
        {"PICTURE.0", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.wav", c.file);
    ReadOptions options;
    options.frames = options.pictures = true;
    std::map<std::string, std::string> got = Values(ReadFileInfo(path, options));
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    if (got["PICTURE.0"] == "1") {
      ASSERT_EQ(ExportPicture(path, 1, dir.path() + "/p.png").status, 0);
      EXPECT_EQ(testing_support::ReadFile(dir.path() + "/p.png"), "PNGDATA");
    }
    // Not written: no ID3v2 tag goes in front of a RIFF header.
    WriteRequest r;
    r.values[static_cast<std::size_t>(Named::kTitle)] = "New";
    WriteResult w = WriteFileInfo(path, r, {});
    EXPECT_EQ(w.status, 10);
    EXPECT_EQ(w.reason, "a RIFF/WAVE file: its tags are not ID3v2 at the start");
    EXPECT_EQ(testing_support::ReadFile(path), c.file);
  }
}

// A FLAC stream's metadata is read up to damage and no further: the first
// STREAMINFO gives the properties, the blocks before the damage their tags
// and pictures; a writer refuses the file. A picture that claims more data
// than its block holds is no picture.
TEST(Formats, FlacReadUpToDamage) {
  TempDir dir;
  const std::string comment = VorbisComment({"TITLE=Song"});
  const std::string audio = kFlacAudio;
  // Audio frames whose bytes happen to read as a STREAMINFO block.
  std::string garbage(34, '\xEE');
  const std::string odd_audio = std::string("\0\0\0\x22", 4) + garbage + audio;
  std::string lying = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, comment) + FlacBlock(1, std::string(201, '\0'), true) + odd_audio;
  // The comment block's length raised by 101: the next header is read
  // from inside the padding, and a walk that went on through it would
  // reach the audio in step with those bytes.
  const std::size_t comment_at = 4 + 4 + 34;
  lying.replace(comment_at + 1, 3, Be24(static_cast<std::uint32_t>(comment.size() + 101)));
  std::string other = StreamInfo();
  other[10] = '\x2F';  // another sample rate
  const std::string twice = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(4, comment) + FlacBlock(0, other, true) + audio;
  std::string claim = Be32(3) + Be32(10) + "image/jpeg" + Be32(0) + std::string(16, '\0') + Be32(0xFFFFFFFF) + "abc";
  const std::string huge = "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(6, claim) + FlacBlock(4, comment, true) + audio;
  struct Case {
    const char* what;
    std::string file;
    bool damaged;
    std::map<std::string, std::string> want;
  };
  const Case cases[] = {
      {"a block's length that lies", lying, true, {{"TITLE", "Song"}, {"SAMPLERATE", "44100"}, {"CHANNELS", "2"}, {"DURATION", "10.000"}}},
      {"a second STREAMINFO", twice, true, {{"TITLE", "Song"}, {"SAMPLERATE", "44100"}, {"DURATION", "10.000"}}},
      {"a picture that claims 4 GiB in a few bytes", huge, false, {{"TITLE", "Song"}, {"PICTURE.0", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("a.flac", c.file);
    ReadOptions options;
    options.pictures = true;
    std::map<std::string, std::string> got = Values(ReadFileInfo(path, options));
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    EXPECT_EQ(ExportPicture(path, 1, dir.path() + "/p.jpg").status, 14);
    WriteRequest r;
    r.values[static_cast<std::size_t>(Named::kTitle)] = "New";
    WriteResult w = WriteFileInfo(path, r, {});
    EXPECT_EQ(w.status, c.damaged ? 11 : 0) << w.reason;
    if (c.damaged) {
      EXPECT_EQ(testing_support::ReadFile(path), c.file);
    }
  }
}

// Files of the formats whose tags are APEv2 (WavPack, Monkey's Audio ...)
// are not MP3 files: no format is named for them yet, their tags are read,
// and nothing is written into them.
TEST(Formats, ApeTaggedFormatsAreNotMp3) {
  TempDir dir;
  auto ape = [] {
    const std::string item = Le32(5) + Le32(0) + "Title" + std::string(1, '\0') + "Piece";
    const std::string footer = "APETAGEX" + Le32(2000) + Le32(static_cast<std::uint32_t>(item.size() + 32)) + Le32(1) + Le32(0) +
                               std::string(8, '\0');
    return item + footer;
  };
  // Stream headers that hold an MPEG frame sync by chance.
  const std::string sync = std::string(400, '\0') + mpeg_fixtures::Frames(3);
  for (const char* magic : {"wvpk", "MAC "}) {
    SCOPED_TRACE(magic);
    const std::string file = std::string(magic) + sync + ape();
    const std::string path = dir.Write("a", file);
    std::map<std::string, std::string> got = Values(ReadFileInfo(path, ReadOptions{}));
    EXPECT_EQ(got["FORMAT"], "");
    EXPECT_EQ(got["VALID"], "2");
    EXPECT_EQ(got["TITLE"], "Piece");
    EXPECT_EQ(got["TAGS"], "APEv2");
    WriteRequest r;
    r.values[static_cast<std::size_t>(Named::kTitle)] = "New";
    EXPECT_EQ(WriteFileInfo(path, r, {}).status, 10);
    EXPECT_EQ(testing_support::ReadFile(path), file);
  }
}

}  // namespace
}  // namespace audio
