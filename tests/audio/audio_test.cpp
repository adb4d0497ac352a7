// The audio stream as mpgReadInfo finds it: frame headers field by field,
// the frame that confirms the first, the VBR headers in every form they
// come in, and the walk of a RIFF/WAVE file's chunks.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/mpeg_audio/frames.h"
#include "audio/riff/riff.h"
#include "audio/core/random_access.h"
#include "mpeg/fixtures.h"
#include "support/temp_file.h"

namespace audio::mpeg_audio {
namespace {

using mpeg_fixtures::Be32;
using testing_support::TempDir;

std::optional<FrameHeader> Header(std::string_view bytes) {
  return ParseFrameHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
}

TEST(FrameHeader, EveryFieldChecked) {
  const struct {
    const char* what;
    std::string bytes;
    bool valid;
    int length = 0;
  } rows[] = {
      {"MPEG 1 layer III 128 kbit/s 44.1 kHz", "\xFF\xFB\x90\x64", true, 417},
      {"with padding", "\xFF\xFB\x92\x64", true, 418},
      {"MPEG 2 layer III 80 kbit/s", "\xFF\xF3\x90\x64", true, 261},
      {"MPEG 2.5 layer III 8 kbit/s 8 kHz", "\xFF\xE3\x18\xC4", true, 72},
      {"MPEG 1 layer II 160 kbit/s", "\xFF\xFD\x90\x64", true, 522},
      {"MPEG 1 layer I", "\xFF\xFF\x40\x00", true, 136},
      {"no sync", "\xFF\x7B\x90\x64", false},
      {"reserved version", "\xFF\xEB\x90\x64", false},
      {"reserved layer", "\xFF\xF9\x90\x64", false},
      {"free format", "\xFF\xFB\x00\x64", false},
      {"bad bit rate", "\xFF\xFB\xF0\x64", false},
      {"reserved sample rate", "\xFF\xFB\x9C\x64", false},
  };
  for (const auto& r : rows) {
    std::optional<FrameHeader> h = Header(r.bytes);
    EXPECT_EQ(h.has_value(), r.valid) << r.what;
    // The invalid rows leave the length at 0, which means there is none to compare.
    if (h && r.length) {
      EXPECT_EQ(h->length, r.length) << r.what;
    }
  }
}

// A frame of `header`'s kind, `size` bytes, holding `inside` after its side
// information.
std::string FrameWith(std::string_view header, std::size_t size, std::size_t at, std::string_view inside) {
  // The bytes not filled in stay zero, so no second sync turns up inside the frame. The header
  // must hold 4 bytes, and at + inside.size() must not exceed size; an empty inside at 0 gives a
  // plain frame.
  std::string f(size, '\0');
  std::memcpy(f.data(), header.data(), 4);
  std::memcpy(f.data() + at, inside.data(), inside.size());
  return f;
}

struct Found {
  bool found = false;
  StreamInfo info;
};

Found Find(const std::string& bytes) {
  // Declared before the file, the folder is destroyed after it, so the file is closed by then. The
  // result is copied into f and outlives both.
  TempDir dir;
  RandomAccessFile file(dir.Write("a.mp3", bytes));
  Found f;
  if (std::optional<StreamInfo> s = FindStream(file, 0, 64 * 1024, file.size())) {
    f.found = true;
    f.info = *s;
  }
  return f;
}

TEST(VbrHeaders, EveryFormTheyComeIn) {
  const std::string stereo("\xFF\xFB\x90\x64", 4), mono("\xFF\xFB\x90\xC4", 4);
  const std::string plain = FrameWith(stereo, 417, 0, "");
  // Packs two 12-bit numbers into the 3 bytes that follow 21 bytes of tag. A delay of 576 (0x240)
  // and a padding of 1000 (0x3E8) become 24 03 E8; both must stay below 4096.
  auto lame = [](int delay, int padding) {
    std::string t = "LAME3.100" + std::string(12, '\0');
    t += static_cast<char>(delay >> 4);
    t += static_cast<char>(((delay & 15) << 4) | (padding >> 8));
    t += static_cast<char>(padding & 0xFF);
    return t;
  };
  // The tag sits behind the 4 header bytes and the side information: 4 + 32 = 36 for stereo, 4 +
  // 17 = 21 for mono. The number after "Xing" is a set of flags for the fields that follow: 1
  // frames, 2 bytes, 4 the seek table of 100 bytes, 8 the quality, so 15 announces all four. Rows
  // that give no frame count expect 11, the number of frames really in the file.
  const struct {
    const char* what;
    std::string first;
    bool vbr;
    std::int64_t frames;
    int delay = 0;
  } rows[] = {
      {"Xing, frames and bytes", FrameWith(stereo, 417, 36, "Xing" + Be32(3) + Be32(100) + Be32(100 * 300)), true, 100},
      {"Info: frames, CBR", FrameWith(stereo, 417, 36, "Info" + Be32(1) + Be32(100)), false, 100},
      {"Xing, bytes only", FrameWith(stereo, 417, 36, "Xing" + Be32(2) + Be32(5000)), false, 11},
      {"Xing, nothing", FrameWith(stereo, 417, 36, "Xing" + Be32(0)), false, 11},
      {"Xing with a seek table, a quality and LAME's delay",
       FrameWith(stereo, 417, 36, "Xing" + Be32(15) + Be32(100) + Be32(30000) + std::string(100, '\1') + Be32(50) + lame(576, 1000)),
       true, 100, 576},
      {"LAME of another version", FrameWith(stereo, 417, 36, "Xing" + Be32(1) + Be32(100) + [&] { std::string t = lame(576, 10); t[9] = '\x20'; return t; }()),
       true, 100, 0},
      {"mono side information", FrameWith(mono, 417, 21, "Xing" + Be32(1) + Be32(100)), true, 100},
      {"all the length the encoder's delay", FrameWith(stereo, 417, 36, "Xing" + Be32(1) + Be32(1) + lame(2000, 1000)), true, 1, 2000},
      {"VBRI", FrameWith(stereo, 417, 36, "VBRI" + std::string(6, '\0') + Be32(30000) + Be32(100)), true, 100},
      {"VBRI without frames", FrameWith(stereo, 417, 36, "VBRI" + std::string(6, '\0') + Be32(30000) + Be32(0)), false, 11},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string bytes = r.first;
    // The plain frames confirm the first one and bring the file to 11 frames of 417 bytes.
    for (int i = 0; i < 10; ++i) bytes += plain;
    Found f = Find(bytes);
    // Stops here on failure, since the fields below would otherwise be compared with defaults.
    ASSERT_TRUE(f.found);
    EXPECT_EQ(f.info.vbr, r.vbr);
    EXPECT_EQ(f.info.frames, r.frames);
    EXPECT_EQ(f.info.encoder_delay, r.delay);
    // One row claims a single frame, 1152 samples, but a delay and padding of 3000 together; the
    // average must still come out above 0.
    EXPECT_GT(f.info.bitrate, 0);
  }
  // Counts that lie cannot make the average bit rate overflow.
  std::string lying = FrameWith(stereo, 417, 36, "Xing" + Be32(3) + Be32(1) + Be32(0xFFFFFFF0));
  for (int i = 0; i < 10; ++i) lying += plain;
  Found f = Find(lying);
  // Nearly 4 GiB in one frame of 1152 samples at 44100 Hz would be about 1.3 * 10^12 bit/s, far
  // beyond 32 bits.
  EXPECT_GT(f.info.bitrate, 0);
  EXPECT_LE(f.info.bitrate, 1000000000);
}

// The side information before a Xing header is of another length in MPEG 2.
TEST(VbrHeaders, Mpeg2SideInformation) {
  for (const std::string& header : {std::string("\xFF\xF3\x90\x64", 4), std::string("\xFF\xF3\x90\xC4", 4)}) {
    // The top two bits of the fourth header byte are both set for mono, as in 0xC4. MPEG 2 then
    // has 9 bytes of side information, and 17 otherwise.
    std::size_t side = header[3] == '\xC4' ? 9 : 17;
    std::string bytes = FrameWith(header, 261, 4 + side, "Xing" + Be32(1) + Be32(50));
    for (int i = 0; i < 5; ++i) bytes += FrameWith(header, 261, 0, "");
    Found f = Find(bytes);
    // The file holds 6 frames, so 50 can come from the tag alone.
    EXPECT_EQ(f.info.frames, 50) << side;
    EXPECT_TRUE(f.info.vbr);
  }
}

TEST(FindStream, TheFirstFrameThatAnotherConfirms) {
  const std::string a("\xFF\xFB\x90\x64", 4);
  const std::string frame = FrameWith(a, 417, 0, "");
  const std::string other_rate = FrameWith(std::string("\xFF\xFB\x94\x64", 4), 417, 0, "");  // 48 kHz
  // A header counts when a matching one stands where its frame ends, or when the frame ends the
  // audio exactly. In the third row the frame at 100 points to 517, where the rate is 48 kHz; that
  // last frame is 144 * 128000 / 48000 = 384 bytes by its header, so it points to 901, among zeros
  // before the end at 934. In the row with another layer the first frame is refused, but the 522
  // bytes of the second reach the end, so the stream starts at 417.
  const struct {
    const char* what;
    std::string bytes;
    bool found;
    std::int64_t at;
  } rows[] = {
      {"a frame and the next", frame + frame, true, 0},
      {"one frame ending the audio", frame, true, 0},
      {"frames whose next differs in kind", frame.substr(0, 100) + frame + other_rate, false, 0},
      {"a sync in junk, then frames", std::string("\xFF\xFB\x90\x64", 4) + std::string(50, 'j') + frame + frame, true, 54},
      {"a frame cut short", frame.substr(0, 300), false, 0},
      {"a frame whose next is of another layer", frame + FrameWith(std::string("\xFF\xFD\x90\x64", 4), 522, 0, ""), true, 417},
      {"nothing", std::string(3, '\xFF'), false, 0},
  };
  for (const auto& r : rows) {
    Found f = Find(r.bytes);
    EXPECT_EQ(f.found, r.found) << r.what;
    if (f.found) {
      EXPECT_EQ(f.info.audio_start, r.at) << r.what;
    }
  }
}

TEST(Riff, ChunksWalkedToTheData) {
  TempDir dir;
  // The size is written low byte first and leaves out the zero byte that pads an odd body: "odd"
  // has size 3 but takes 8 + 3 + 1 = 12 bytes.
  auto chunk = [](std::string_view id, std::string_view body) {
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    std::string size{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                     static_cast<char>(n >> 24)};
    return std::string(id) + size + std::string(body) + (n % 2 ? std::string(1, '\0') : std::string());
  };
  std::string head = "RIFF" + std::string(4, '\0') + "WAVE";
  std::string many;
  for (int i = 0; i < 1030; ++i) many += chunk("JUNK", "x");
  // In the first row the data starts at 56: 12 bytes of file header, 24 of "fmt ", 12 of "LIST"
  // and the 8-byte header of "data" itself. The size field after "RIFF" is zero even there, so the
  // walk must not depend on it.
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::int64_t> data;
  } rows[] = {
      {"fmt, an odd chunk, data", head + chunk("fmt ", std::string(16, '\1')) + chunk("LIST", "odd") + chunk("data", "abcd"), 12 + 24 + 12 + 8},
      {"not WAVE", "RIFF" + std::string(4, '\0') + "AVI " + chunk("data", "ab"), std::nullopt},
      {"not RIFF", std::string("RIFX") + std::string(4, '\0') + "WAVE" + chunk("data", "ab"), std::nullopt},
      {"shorter than a header", "RIFF", std::nullopt},
      {"a chunk past the end", head + "LIST" + Be32(0x10000000), std::nullopt},
      {"more chunks than are walked", head + many + chunk("data", "ab"), std::nullopt},
      {"a chunk header cut short", head + "dat", std::nullopt},
  };
  for (const auto& r : rows) {
    RandomAccessFile file(dir.Write("a.wav", r.bytes));
    const std::optional<riff::Wave> wave = riff::Read(file);
    // data_at is optional too, so a file that is refused and a WAVE without a data chunk look the
    // same here.
    EXPECT_EQ(wave ? wave->data_at : std::nullopt, r.data) << r.what;
  }
}

}  // namespace
}  // namespace audio::mpeg_audio
