// Every byte of every table: the letters against the system's iconv, the
// rest against the fixed exceptions, and the round trips the tables promise.
#include "codepage/tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>

#include "codepage/convert.h"

namespace codepage {
namespace {

// The byte that iconv gives for `b` from one codepage to another.
std::optional<unsigned char> Iconv(const char* from, const char* to, unsigned char b) {
  // iconv_open takes the target first, the reverse of this helper's parameters.
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  char in[1] = {static_cast<char>(b)};
  char out[8];
  char* pin = in;
  char* pout = out;
  std::size_t in_left = 1, out_left = sizeof out;
  std::size_t rc = iconv(cd, &pin, &in_left, &pout, &out_left);
  iconv_close(cd);
  // Only a result of exactly one byte counts, so a refused character and a longer sequence both
  // come back as nothing.
  if (rc == static_cast<std::size_t>(-1) || pout - out != 1) return std::nullopt;
  return static_cast<unsigned char>(out[0]);
}

// The range includes both ends and must hold only bytes for which iconv has a one-byte answer. A
// failed ASSERT leaves this helper only; the calling test goes on.
void ExpectStandard(const ByteTable& t, const char* from, const char* to, int lo, int hi) {
  for (int b = lo; b <= hi; ++b) {
    auto want = Iconv(from, to, static_cast<unsigned char>(b));
    ASSERT_TRUE(want.has_value()) << from << " " << b;
    EXPECT_EQ(t[b], *want) << from << "->" << to << " byte " << b;
  }
}

void ExpectUnchanged(const ByteTable& t, int lo, int hi) {
  for (int b = lo; b <= hi; ++b) EXPECT_EQ(t[b], b) << "byte " << b;
}

TEST(Tables, Win1251ToCp866) {
  const ByteTable& t = kWin1251ToCp866;
  ExpectUnchanged(t, 0x00, 0x08);
  EXPECT_EQ(t[0x09], 0x20);
  ExpectUnchanged(t, 0x0A, 0x7F);
  for (int b = 0x80; b <= 0xBF; ++b) {
    // Both guillemets become a plain quote and B9 becomes FC. The rest stay as they are, A8 and B8
    // (Ё and ё) included, which iconv would map to F0 and F1.
    int want = (b == 0xAB || b == 0xBB) ? 0x22 : b == 0xB9 ? 0xFC : b;
    EXPECT_EQ(t[b], want) << b;
  }
  ExpectStandard(t, "CP1251", "CP866", 0xC0, 0xFF);
}

TEST(Tables, Cp866ToWin1251) {
  const ByteTable& t = kCp866ToWin1251;
  ExpectUnchanged(t, 0x00, 0x7F);
  ExpectStandard(t, "CP866", "CP1251", 0x80, 0xAF);
  ExpectStandard(t, "CP866", "CP1251", 0xE0, 0xEF);
  // Entry i belongs to byte B0 + i: C4 is entry 20, so it becomes 2D, a hyphen.
  const unsigned char box[48] = {
      0x20, 0x20, 0x20, 0xA6, 0xA6, 0xA6, 0xA6, 0x2B, 0x2B, 0xA6, 0xA6, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B,
      0x2B, 0x2D, 0x2D, 0x2B, 0x2D, 0x2B, 0xA6, 0xA6, 0x2B, 0x2B, 0x2D, 0x2D, 0xA6, 0x2D, 0x2B, 0x2D,
      0x2D, 0x2D, 0x2D, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x2B, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F};
  for (int i = 0; i < 48; ++i) EXPECT_EQ(t[0xB0 + i], box[i]) << 0xB0 + i;
  // F0 and F1 do become the Windows-1251 Ё and ё, although the opposite table does not produce
  // them. FC gives B9, undoing that table's B9 to FC.
  const unsigned char last[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAF, 0xBF, 0xA1, 0xA2,
                                  0xB0, 0xB7, 0xB7, 0x5F, 0xB9, 0xA4, 0x5F, 0x5F};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t[0xF0 + i], last[i]) << 0xF0 + i;
}

TEST(Tables, Koi8ToCp866) {
  const ByteTable& t = kKoi8ToCp866;
  // A3, the small ё, becomes A5, which is the plain е in CP866, so it cannot be told from е
  // afterwards.
  for (int b = 0x00; b <= 0xBF; ++b) EXPECT_EQ(t[b], b == 0xA3 ? 0xA5 : b) << b;
  ExpectStandard(t, "KOI8-R", "CP866", 0xC0, 0xFE);
  // FF is Ъ in KOI8-R, and iconv would give 9A; the table keeps the byte, so the standard range
  // above stops at FE.
  EXPECT_EQ(t[0xFF], 0xFF);
}

TEST(Tables, Cp866ToKoi8) {
  const ByteTable& t = kCp866ToKoi8;
  ExpectUnchanged(t, 0x00, 0x7F);
  // 9A, the CP866 Ъ, is left out because this table keeps it too, where iconv gives FF.
  for (int b = 0x80; b <= 0x9F; ++b)
    if (b != 0x9A) ExpectStandard(t, "CP866", "KOI8-R", b, b);
  EXPECT_EQ(t[0x9A], 0x9A);
  ExpectStandard(t, "CP866", "KOI8-R", 0xA0, 0xAF);
  ExpectUnchanged(t, 0xB0, 0xDF);
  ExpectStandard(t, "CP866", "KOI8-R", 0xE0, 0xEF);
  ExpectStandard(t, "CP866", "KOI8-R", 0xF0, 0xF1);  // capital yo gets KOI8-R's own code
  ExpectUnchanged(t, 0xF2, 0xFF);
}

TEST(Tables, NoNonZeroByteBecomesZero) {
  for (const ByteTable* t : {&kWin1251ToCp866, &kCp866ToWin1251, &kKoi8ToCp866, &kCp866ToKoi8}) {
    EXPECT_EQ((*t)[0], 0);
    for (int b = 1; b < 256; ++b) EXPECT_NE((*t)[b], 0) << b;
  }
}

TEST(Convert, BasicLettersRoundTrip) {
  // А to я without Ё and ё, in each codepage.
  std::string win, dos;
  for (int b = 0xC0; b <= 0xFF; ++b) win += static_cast<char>(b);
  // CP866 splits the small letters: 80 to AF runs from А to п, and E0 to EF from р to я.
  for (int b = 0x80; b <= 0xAF; ++b) dos += static_cast<char>(b);
  for (int b = 0xE0; b <= 0xEF; ++b) dos += static_cast<char>(b);
  // Made with the table under test, so Ъ is 9A in this string and not the standard FF. It still
  // comes back, as both KOI8-R tables leave 9A alone.
  std::string koi = std::string(ConvertCodepage(dos, kCp866, kKoi8).view());
  const struct {
    std::string text;
    int via_from, via_to;
  } trips[] = {{win, 1, 2}, {dos, 2, 1}, {koi, 3, 2}, {dos, 2, 3}};
  for (const auto& t : trips) {
    text::Text there = ConvertCodepage(t.text, t.via_from, t.via_to);
    EXPECT_EQ(ConvertCodepage(there.view(), t.via_to, t.via_from).view(), t.text) << t.via_from << t.via_to;
  }
}

TEST(Convert, TwoStepConversionsAreCompositions) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Two overlapping chunks of 255 bytes, 0 to 254 and 1 to 255, together cover all 256 values.
  for (std::string_view chunk : {std::string_view(all).substr(0, 255), std::string_view(all).substr(1)}) {
    // There is no direct table between 1 and 3, so the exceptions of both steps add up: DA (Ъ)
    // becomes 9A in CP866 and then stays 9A.
    EXPECT_EQ(ConvertCodepage(chunk, 1, 3).view(),
              TranslateBytes(TranslateBytes(chunk, kWin1251ToCp866).view(), kCp866ToKoi8).view());
    EXPECT_EQ(ConvertCodepage(chunk, 3, 1).view(),
              TranslateBytes(TranslateBytes(chunk, kKoi8ToCp866).view(), kCp866ToWin1251).view());
    for (int cp = 1; cp <= 3; ++cp) EXPECT_EQ(ConvertCodepage(chunk, cp, cp).view(), chunk);
  }
}

TEST(Convert, Exceptions) {
  EXPECT_EQ(ConvertCodepage("a\tb", 1, 2).view(), "a b");
  // The tab is lost in the first step, to CP866; starting from CP866, as in the next check, keeps
  // it.
  EXPECT_EQ(ConvertCodepage("a\tb", 1, 3).view(), "a b");
  EXPECT_EQ(ConvertCodepage("a\tb", 2, 1).view(), "a\tb");
  // B9 turns into FC on the way to CP866, and the second table leaves FC unchanged.
  EXPECT_EQ(ConvertCodepage("\xAB\xBB\xB9", 1, 3).view(), "\"\"\xFC");
  EXPECT_EQ(ConvertCodepage("\xA8\xB8", 1, 2).view(), "\xA8\xB8");
  EXPECT_EQ(ConvertCodepage("\xC4\xB3", 2, 1).view(), "-\xA6");
  EXPECT_EQ(ConvertCodepage("\xC4\xB3", 2, 3).view(), "\xC4\xB3");
  EXPECT_EQ(ConvertCodepage("\xA3", 3, 2).view(), "\xA5");
  EXPECT_EQ(ConvertCodepage("", 1, 2).view(), "");
}

}  // namespace
}  // namespace codepage
