/*
 * Checks DecodeHeader, which turns four bytes into frame properties, and SearchRiff, which looks
 * for the first frame sync in a file that starts with a RIFF header. DecodeHeader is given valid,
 * reserved and nonsense bytes, since it decodes them all without testing for a sync. SearchRiff
 * reports the sync's offset plus one together with the four bytes found there, and the tests move
 * the sync around the limits of its range.
 */
#include "mpeg/frame_header.h"

#include <gtest/gtest.h>

#include "mpeg/fixtures.h"

namespace mpeg {
namespace {

HeaderProperties Decode(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  HeaderProperties p;
  DecodeHeader({a, b, c, d}, p);
  return p;
}

TEST(DecodeHeader, KnownHeaders) {
  // Version is 16 for MPEG 1, 32 for MPEG 2, 37 for MPEG 2.5 and 255 when reserved; a reserved
  // layer is 255 too. In the first row 144 is 0x90: rate index 9 gives 128 and sample index 0
  // gives 44100, while the top two bits of 100 give mode 1.
  const struct {
    HeaderBytes bytes;
    int bit_rate, sample_rate, version, layer, mode;
  } rows[] = {
      {{255, 251, 144, 100}, 128, 44100, 16, 3, 1},
      {{255, 243, 64, 196}, 32, 22050, 32, 3, 3},
      {{73, 68, 51, 3}, 24, 11025, 37, 2, 0},  // "ID3": decoded all the same
      {{0, 0, 0, 0}, 0, 11025, 37, 255, 0},
      {{255, 0xFD, 0xE0, 0}, 384, 44100, 16, 2, 0},   // MPEG 1 layer 2 index 14
      {{255, 0xFF, 0xE4, 0x80}, 448, 48000, 16, 1, 2},  // MPEG 1 layer 1 index 14
      {{255, 0xE3, 0x18, 0}, 8, 8000, 37, 3, 0},       // MPEG 2.5 layer 3 index 1
      {{255, 0xEB, 0x98, 0}, 0, 0, 255, 3, 0},         // reserved version
      {{255, 0xF9, 0x90, 0}, 0, 44100, 16, 255, 0},    // reserved layer
      {{255, 0xFB, 0xFC, 0}, 0, 0, 16, 3, 0},          // index 15, sample index 3
      {{255, 0xFB, 0x08, 0}, 0, 32000, 16, 3, 0},      // index 0
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.bytes[0]) << " " << int(r.bytes[1]) << " " << int(r.bytes[2]));
    HeaderProperties p;
    DecodeHeader(r.bytes, p);
    EXPECT_EQ(p.bit_rate, r.bit_rate);
    EXPECT_EQ(p.sample_rate, r.sample_rate);
    EXPECT_EQ(p.mpeg_version, r.version);
    EXPECT_EQ(p.layer, r.layer);
    EXPECT_EQ(p.channel_mode, r.mode);
  }
}

TEST(DecodeHeader, EveryBitRateRow) {
  const struct {
    unsigned char version_layer;  // byte 1
    int first, last;
  } rows[] = {{0xFF, 32, 448}, {0xFD, 32, 384}, {0xFB, 32, 320}, {0xF7, 32, 256},
              {0xF5, 8, 160}, {0xF3, 8, 160}, {0xE7, 32, 256}, {0xE3, 8, 160}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.version_layer));
    // The top four bits of byte 2 are the rate index: 0x10 is index 1 and 0xE0 index 14, the two
    // ends of each row.
    EXPECT_EQ(Decode(255, r.version_layer, 0x10, 0).bit_rate, r.first);
    EXPECT_EQ(Decode(255, r.version_layer, 0xE0, 0).bit_rate, r.last);
  }
}

TEST(SearchRiff, FirstSyncWins) {
  std::string r = mpeg_fixtures::Riff(70, 600);
  RiffSearchResult found = SearchRiff(reinterpret_cast<const unsigned char*>(r.data()), kRiffSearchSpan);
  EXPECT_EQ(found.riff_header_size, 71);
  EXPECT_EQ(found.header, (HeaderBytes{0xFF, 0xFB, 0x90, 0x64}));
}

TEST(SearchRiff, NoSyncInRangeGivesTheBytesAt512) {
  std::string r = mpeg_fixtures::Riff(600, 700);
  // Four distinct bytes show that the result is taken from offset 512 exactly; the sync at 600 is
  // out of range.
  r[512] = 1, r[513] = 2, r[514] = 3, r[515] = 4;
  RiffSearchResult found = SearchRiff(reinterpret_cast<const unsigned char*>(r.data()), kRiffSearchSpan);
  EXPECT_EQ(found.riff_header_size, 510);
  EXPECT_EQ(found.header, (HeaderBytes{1, 2, 3, 4}));
}

TEST(SearchRiff, SyncAtTheEdgesOfTheRange) {
  for (std::size_t at : {4u, 511u, 512u}) {
    std::string r = mpeg_fixtures::Riff(at, 700);
    RiffSearchResult found = SearchRiff(reinterpret_cast<const unsigned char*>(r.data()), kRiffSearchSpan);
    EXPECT_EQ(found.riff_header_size, static_cast<int>(at + 1)) << at;
  }
}

TEST(SearchRiff, FileEndingFirstFindsNothing) {
  std::string r = mpeg_fixtures::Riff(0, 300);
  RiffSearchResult found = SearchRiff(reinterpret_cast<const unsigned char*>(r.data()), r.size());
  // When the data ends before the range does, there is no fallback to offset 512: size and header
  // are both zero.
  EXPECT_EQ(found.riff_header_size, 0);
  EXPECT_EQ(found.header, (HeaderBytes{0, 0, 0, 0}));
  // A sync that still fits before the end is found.
  r = mpeg_fixtures::Riff(296, 300);
  found = SearchRiff(reinterpret_cast<const unsigned char*>(r.data()), r.size());
  EXPECT_EQ(found.riff_header_size, 297);
}

TEST(SearchRiff, SyncInsideTheRiffFieldsCounts) {
  std::string r = mpeg_fixtures::Riff(100, 600);
  r[4] = '\xFF';
  // 0xE2 has its top three bits set, which completes the 11-bit sync with the 0xFF before it. It
  // wins over the real frame at 100.
  r[5] = '\xE2';
  RiffSearchResult found = SearchRiff(reinterpret_cast<const unsigned char*>(r.data()), kRiffSearchSpan);
  EXPECT_EQ(found.riff_header_size, 5);
}

}  // namespace
}  // namespace mpeg
