// Header packets laid out in Ogg pages as encoders lay them out, and read
// back page by page: the packets whole, the pages numbered, flagged and
// sealed as a decoder checks them, at the sizes where a packet ends right
// at a segment's or a page's end.
#include "audio/ogg/pages.h"

#include <gtest/gtest.h>

namespace audio::ogg {
namespace {

struct Laid {
  std::vector<std::string> packets;
  int pages = 0;
};

// The pages read back, each checked on its own.
Laid ReadBack(const std::string& pages, std::uint32_t serial, std::uint32_t first_sequence) {
  Laid out;
  std::string packet;
  // Kept across pages: a page whose last lacing value is 255 leaves it true, and the next page
  // must then have its continued flag set.
  bool in_packet = false;
  for (std::string_view rest(pages); !rest.empty();) {
    std::optional<PageView> p = ParsePage(rest);
    if (!p) {
      ADD_FAILURE() << "no page at " << pages.size() - rest.size();
      // Without a parsed page there is no length to step over, so going on would loop forever.
      break;
    }
    EXPECT_EQ(p->serial, serial);
    EXPECT_EQ(p->sequence, first_sequence + static_cast<std::uint32_t>(out.pages));
    EXPECT_EQ((p->flags & 1) != 0, in_packet) << "continued flag of page " << out.pages;
    // Sealing a copy again changes nothing only if the page already holds the checksum Seal
    // computes.
    std::string sealed(p->bytes);
    Seal(sealed);
    EXPECT_EQ(sealed, p->bytes) << "checksum of page " << out.pages;
    bool ends = false;
    std::size_t at = 0;
    for (char c : p->lacing) {
      const std::size_t n = static_cast<unsigned char>(c);
      packet.append(p->body.substr(at, n));
      at += n;
      // A value below 255 ends the packet, 0 included: 300 bytes are 255 and 45, while 255 bytes
      // are 255 and 0.
      in_packet = n == 255;
      if (!in_packet) {
        out.packets.push_back(std::move(packet));
        // A moved-from string has unspecified contents, so it is emptied before the next packet is
        // gathered.
        packet.clear();
        ends = true;
      }
    }
    const std::string granule(p->bytes.substr(6, 8));
    // A page on which no packet ends has granule -1, all bits set; these header pages otherwise
    // have 0.
    EXPECT_EQ(granule, std::string(8, ends ? '\0' : '\xFF')) << "granule of page " << out.pages;
    ++out.pages;
    rest.remove_prefix(p->bytes.size());
  }
  EXPECT_FALSE(in_packet) << "a packet left open";
  return out;
}

TEST(OggPages, PacketsLaidOutAndReadBack) {
  struct Case {
    const char* what;
    std::vector<std::size_t> sizes;
    int pages;
  };
  // A page holds at most 255 lacing values. 254 * 255 bytes take 254 full ones and a 0, just
  // fitting; 255 * 255 bytes need a 256th, so page two carries only that 0. 70000 and 3000 bytes
  // take 275 + 12 = 287, hence two pages.
  const Case cases[] = {
      {"one short packet", {10}, 1},
      {"a packet of one full segment: a segment of 0 ends it", {255}, 1},
      {"a packet that fills a page's table to its last entry", {254 * 255}, 1},
      {"a packet of 255 full segments: its end on the next page", {255 * 255}, 2},
      {"a comment and a setup packet over several pages", {70000, 3000}, 2},
      {"an empty packet between others", {300, 0, 20}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> packets;
    // Each packet has its own letter, so bytes put into the wrong packet show.
    for (std::size_t i = 0; i < c.sizes.size(); ++i) packets.emplace_back(c.sizes[i], static_cast<char>('a' + i));
    int count = -1;
    const std::string pages = Paginate(packets, 77, 1, &count);
    EXPECT_EQ(count, c.pages);
    const Laid back = ReadBack(pages, 77, 1);
    EXPECT_EQ(back.pages, count);
    EXPECT_EQ(back.packets, packets);
  }
}

TEST(OggPages, PagesCutShortAreNoPages) {
  int count = 0;
  const std::string page = Paginate({std::string(600, 'x')}, 5, 3, &count);
  ASSERT_TRUE(ParsePage(page));
  // Nothing at all, one byte short of the 27-byte header, two of the three lacing values (600 is
  // 255, 255, 90), and a body missing its last byte.
  for (std::size_t cut : {std::size_t{0}, std::size_t{26}, std::size_t{27 + 2}, page.size() - 1})
    EXPECT_FALSE(ParsePage(std::string_view(page).substr(0, cut))) << cut;
  std::string other_version = page;
  other_version[4] = 1;
  EXPECT_FALSE(ParsePage(other_version));
  EXPECT_FALSE(ParsePage("OggT" + page.substr(4)));
}

}  // namespace
}  // namespace audio::ogg
