/*
 * Checks the choice between codepages 1, 2 and 3 in two ways. Strings built straight from byte
 * values pin which ranges speak for which codepage, how ties fall, and that 2 is the answer when
 * nothing tells. Russian sentences encoded by iconv, independently of the conversion tables, then
 * check it on real text.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "codepage/convert.h"

namespace codepage {
namespace {

// Both ends are included; the int counter lets hi be 0xFF without wrapping.
std::string Bytes(int lo, int hi) {
  std::string s;
  for (int b = lo; b <= hi; ++b) s += static_cast<char>(b);
  return s;
}

TEST(DetectCodepage, ByteRanges) {
  // Ties matter here: C1 C2 C3 against F0 F1 F2 gives 3, while two against three gives 1.
  const struct {
    std::string text;
    int want;
  } rows[] = {
      {"", 2},
      {"plain ASCII text", 2},
      {Bytes(0xC1, 0xD0), 3},
      {Bytes(0xF0, 0xFF), 1},
      {Bytes(0xE0, 0xEF), 2},
      {Bytes(0x80, 0xAF), 2},
      {Bytes(0xB0, 0xC0) + Bytes(0xD1, 0xDF), 2},
      {"\xC1\xC2\xC3\x80\x81\x82", 2},
      {"\xC1\xC2\xF0\xF1\xF2", 1},
      {"\xC1\xC2\xC3\xF0\xF1\xF2", 3},
  };
  for (const auto& r : rows) EXPECT_EQ(DetectCodepage(r.text), r.want) << r.text;
}

// The targets used here are single-byte, so the UTF-8 length is always room enough; the unused
// tail is cut off.
std::string FromUtf8(const char* to, const std::string& utf8) {
  iconv_t cd = iconv_open(to, "UTF-8");
  std::string out(utf8.size(), '\0');
  char* in = const_cast<char*>(utf8.data());
  char* pout = out.data();
  std::size_t in_left = utf8.size(), out_left = out.size();
  iconv(cd, &in, &in_left, &pout, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

TEST(DetectCodepage, RussianSentences) {
  const std::string sentences[] = {
      "Съешь же ещё этих мягких французских булок, да выпей чаю.",
      "Мороз и солнце; день чудесный! Ещё ты дремлешь, друг прелестный.",
      "Широкая электрификация южных губерний даст мощный толчок подъёму сельского хозяйства.",
  };
  for (const std::string& s : sentences) {
    EXPECT_EQ(DetectCodepage(FromUtf8("CP1251", s)), 1) << s;
    EXPECT_EQ(DetectCodepage(FromUtf8("CP866", s)), 2) << s;
    EXPECT_EQ(DetectCodepage(FromUtf8("KOI8-R", s)), 3) << s;
  }
}

}  // namespace
}  // namespace codepage
