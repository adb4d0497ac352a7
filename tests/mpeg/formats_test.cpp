// FLAC, Ogg and MP4 files built byte by byte the way taggers get them
// wrong, and the way they get large: sizes that lie, a comment packet over
// many pages, a cover of megabytes that must not be read, moov after mdat.
#include <gtest/gtest.h>

#include <map>

#include "mpeg/info.h"
#include "support/temp_file.h"

namespace mpeg {
namespace {

using testing_support::TempDir;

// Checks what ReadFileInfo reports for files assembled here as strings. Small byte-order helpers
// feed the builders of each format's parts, the tests join those parts into a file, TempDir puts
// it on disk, and ReadFileInfo reads it back under the chosen options. This first helper flattens
// the result into one map, so a test can look up single values and list entries alike. The tests
// also put a ceiling on bytes_read, which is how they notice a reader that loads pictures or audio
// it should step over.
std::map<std::string, std::string> Values(const FileInfo& info) {
  std::map<std::string, std::string> out;
  for (const auto& [k, v] : info.values) out[std::string(k)] = v;
  // Lists are copied second, so a key present in both takes the value from the lists.
  for (const auto& [k, v] : info.lists) out[k] = v;
  return out;
}

// Little-endian, as Vorbis comments and Ogg pages store their numbers; the big-endian twin below
// serves FLAC and MP4. 48000 is 0xBB80 and comes out as 80 BB 00 00.
std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}
std::string Be32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}
// Drops the top byte, so a value must stay below 2^24: a FLAC block built with it can hold at most
// 16,777,215 bytes.
std::string Be24(std::uint32_t v) { return Be32(v).substr(1); }

std::string VorbisComment(const std::vector<std::string>& entries) {
  // Layout: vendor length and text, entry count, then each entry behind its own length. The
  // closing framing byte that Ogg wants is not added here, because FLAC blocks go without it; the
  // Ogg test appends it.
  std::string s = Le32(6) + "vendor" + Le32(static_cast<std::uint32_t>(entries.size()));
  for (const std::string& e : entries) s += Le32(static_cast<std::uint32_t>(e.size())) + e;
  return s;
}

// 44.1 kHz, 2 channels, 16 bits, 441,000 samples (10 s).
std::string StreamInfo() {
  std::string s(34, '\0');
  // Channels and bits per sample are stored less one, hence 1 for stereo and 15 for 16 bits.
  const std::uint64_t rate = 44100, channels = 1, bits = 15, samples = 441000;
  s[10] = static_cast<char>(rate >> 12);
  s[11] = static_cast<char>(rate >> 4);
  // The fields ignore byte borders: 20 bits of rate, 3 of channels, 5 of sample size, 36 of sample
  // count. 44100 is 0xAC44, so bytes 10 and 11 are 0A C4 and this byte joins the last 4 with the
  // channel bits: 0x42.
  s[12] = static_cast<char>((rate & 0xF) << 4 | channels << 1 | bits >> 4);
  s[13] = static_cast<char>((bits & 0xF) << 4 | (samples >> 32));
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(14 + i)] = static_cast<char>(samples >> (24 - 8 * i));
  return s;
}

std::string FlacBlock(int type, const std::string& body, bool last = false) {
  // The top bit of the type byte marks the last metadata block; audio starts right after it. A
  // comment block that is last therefore begins with 0x84.
  return std::string(1, static_cast<char>(type | (last ? 0x80 : 0))) + Be24(static_cast<std::uint32_t>(body.size())) + body;
}

std::string PictureBlock(std::uint32_t size) {
  // Picture type, MIME type and description with their lengths, then width, height, depth, colour
  // count and data size. With these texts 47 bytes come before the image data, so a reader can
  // learn the size without touching the image.
  return Be32(3) + Be32(10) + "image/jpeg" + Be32(5) + "Front" + Be32(1) + Be32(1) + Be32(24) + Be32(0) + Be32(size) +
         std::string(size, 'P');
}

TEST(Formats, FlacAsTaggersLeaveIt) {
  TempDir dir;
  const std::string audio(50000, 'A');
  struct Case {
    const char* what;
    std::string file;
    std::map<std::string, std::string> want;
  };
  // The artist appears twice in different case to show that names are matched without regard to
  // case and values joined in file order, giving "One; Two" and a count of 2.
  const std::string comment = VorbisComment({"TITLE=Song", "artist=One", "ARTIST=Two", "TRACKNUMBER=03/10", "DATE=2004-05-06"});
  // An entry whose length runs past its block: the entries before it stay.
  std::string lying = VorbisComment({"TITLE=Kept", "ALBUM=Cut"});
  // The last entry, "ALBUM=Cut", is 9 bytes behind a 4-byte length, so its length field starts 13
  // bytes from the end. Changing the entry's text means changing this offset.
  lying.replace(lying.size() - 13, 4, Le32(100000));
  // BITRATE 40 comes from the audio alone: 50,000 bytes * 8 / 10 s is 40 kbit/s, and counting the
  // 3 MB picture would give far more. VALID is 1 where the stream information was found and 2
  // where it was not. The block past the end claims 0x7FFFFF bytes with only 5 behind it.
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
    // operator[] yields an empty string for a missing key, so an expected "" means absent or
    // empty, and keys a case does not name go unchecked.
    for (const auto& [k, v] : c.want) EXPECT_EQ(got[k], v) << k;
    EXPECT_LT(info.bytes_read, 64 * 1024);  // never the picture, never the audio
  }
}

std::string Base64(const std::string& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to unsigned char matters: a negative char would be sign-extended and spoil the bits
    // of its neighbours.
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    // Missing input bytes count as zero bits and their digits become padding: the single byte 0x4D
    // gives "TQ==".
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// An Ogg page of stream `serial` holding `body` (segments of 255 and the
// rest), continuing a packet when `continued`.
std::string OggPage(std::uint32_t serial, std::uint32_t sequence, std::uint64_t granule, const std::string& body,
                    bool ends_packet = true) {
  std::string lacing;
  std::size_t left = body.size();
  while (left >= 255) {
    lacing.push_back(static_cast<char>(255));
    left -= 255;
  }
  // A packet ends at the first lacing value below 255. A body that is a multiple of 255 therefore
  // gets an extra 0 here when it ends its packet, and no such value when the packet runs on to the
  // next page.
  if (ends_packet) lacing.push_back(static_cast<char>(left));
  std::string h = "OggS";
  h += '\0';
  h += '\0';
  for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>(granule >> (8 * i)));
  // The last of the three numbers is the checksum, left at zero, so these pages only suit a reader
  // that does not verify it.
  h += Le32(serial) + Le32(sequence) + Le32(0);
  // The segment count is one byte, so a page holds at most 255 segments: 255 * 255 = 65,025 bytes
  // if the packet runs on, one byte less if it ends there.
  h.push_back(static_cast<char>(lacing.size()));
  return h + lacing + body;
}

TEST(Formats, OggCommentsOverManyPagesAndOtherStreams) {
  TempDir dir;
  // Version, 2 channels, 48 kHz, then maximum, nominal and minimum bit rate, of which only the
  // nominal is set. The explicit lengths of the literals fix how many bytes are taken.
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
    // The comment is 600,140 bytes long: nine full pages that leave the packet open and a tenth of
    // 14,915 bytes that closes it.
    file += OggPage(7, sequence++, 0, part, last || part.size() % 255 != 0);
  }
  file += OggPage(7, sequence++, 0, std::string(3000, 'S'));  // setup header
  file += OggPage(7, sequence++, 480000, std::string(20000, 'a'));
  // Taking this page's granule for the length would give over 20,000 seconds instead of 10.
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
  // The ceiling is well below the 600 KB of base64, so the title must be reached without reading
  // the whole picture entry.
  EXPECT_LT(info.bytes_read, 200 * 1024);
  // Cut in the middle of the comment: what came before it is all there is.
  const std::string cut = dir.Write("cut.ogg", file.substr(0, 100000));
  got = Values(ReadFileInfo(cut, ReadOptions{}));
  EXPECT_EQ(got["FORMAT"], "ogg-vorbis");
  EXPECT_EQ(got["TITLE"], "");
  EXPECT_EQ(got["VALID"], "2");
}

std::string Atom(std::string_view type, const std::string& body) {
  // The size counts its own 8-byte header, so an empty atom has size 8.
  return Be32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + body;
}
// The kind tells how to read the payload: 1 is text, 13 a JPEG image, 0 plain binary. The zero
// after it is the locale.
std::string DataAtom(int kind, const std::string& payload) { return Atom("data", Be32(static_cast<std::uint32_t>(kind)) + Be32(0) + payload); }

std::string Moov(bool full_meta) {
  // The zeros cover version, flags and two dates; then come the time scale and the duration in its
  // units, 441,000 / 44,100 = 10 s.
  std::string mdhd = Atom("mdhd", std::string(12, '\0') + Be32(44100) + Be32(441000) + std::string(4, '\0'));
  std::string hdlr = Atom("hdlr", std::string(8, '\0') + "soun" + std::string(12, '\0'));
  // After the reserved bytes and a data reference index of 1 come 2 channels and 16 bits. The rate
  // is 16.16 fixed point, hence the shift; the unsigned literal is needed because 44100 << 16 does
  // not fit a signed 32-bit int.
  std::string entry = std::string(6, '\0') + std::string("\0\1", 2) + std::string(8, '\0') + std::string("\0\2\0\x10", 4) +
                      std::string(4, '\0') + Be32(44100u << 16);
  std::string stsd = Atom("stsd", Be32(0) + Be32(1) + Atom("mp4a", entry));
  std::string trak = Atom("trak", Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stsd))));
  // trkn holds 16-bit numbers: track 5 in its second pair of bytes, the total 12 in its third.
  // gnre holds 18, which less one is 17, "Rock".
  std::string ilst = Atom("ilst", Atom("\xA9nam", DataAtom(1, "Title")) + Atom("trkn", DataAtom(0, std::string("\0\0\0\5\0\x0C\0\0", 8))) +
                                      Atom("gnre", DataAtom(0, std::string("\0\x12", 2))) +
                                      Atom("covr", DataAtom(13, std::string(2 << 20, 'J'))));
  // With version and flags, the first child starts 4 bytes later. A reader that assumes either
  // form misreads the other and loses every tag inside.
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
  // Bytes 0 to 7 are moov's own header, so offset 8 is the size of its first child, trak. The tags
  // in udta come after it and are out of reach once the walk stops.
  bad.replace(8, 4, Be32(0x7FFFFFFF));
  const std::string path = dir.Write("bad.m4a", ftyp + bad);
  std::map<std::string, std::string> got = Values(ReadFileInfo(path, ReadOptions{}));
  EXPECT_EQ(got["FORMAT"], "mp4");
  EXPECT_EQ(got["VALID"], "2");
}

}  // namespace
}  // namespace mpeg
