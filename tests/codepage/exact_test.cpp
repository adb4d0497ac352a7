// Exact conversions against glibc iconv, byte by byte, and the handling of
// ill-formed UTF-8.
#include "codepage/exact.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <optional>
#include <string>

namespace codepage {
namespace {

const char* IconvName(int encoding) {
  switch (encoding) {
    case 1: return "CP1251";
    case 2: return "CP866";
    case 3: return "KOI8-R";
    case 5: return "ISO-8859-1";
    default: return "UTF-8";
  }
}

// What iconv makes of `in`, or nothing when it refuses (a character the
// target lacks, or a byte with no character).
std::optional<std::string> Iconv(int from, int to, const std::string& in) {
  iconv_t cd = iconv_open(IconvName(to), IconvName(from));
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char* pin = const_cast<char*>(in.data());
  char* pout = out.data();
  std::size_t in_left = in.size(), out_left = out.size();
  std::size_t rc = iconv(cd, &pin, &in_left, &pout, &out_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// Every byte of every 8-bit codepage, to every other encoding UTF-8
// included: what iconv gives, or "?" where iconv finds no character.
TEST(ConvertExact, EveryByteAgreesWithIconv) {
  for (int from = 1; from <= 3; ++from) {
    for (int to = 1; to <= 4; ++to) {
      if (from == to) continue;
      for (int b = 0; b < 256; ++b) {
        std::string in(1, static_cast<char>(b));
        std::optional<std::string> want = Iconv(from, to, in);
        SCOPED_TRACE(std::string(IconvName(from)) + "->" + IconvName(to) + " byte " + std::to_string(b));
        EXPECT_EQ(ConvertExact(in, from, to), want.value_or("?"));
      }
    }
  }
}

// Every character an 8-bit codepage has comes back from UTF-8 to its byte.
TEST(ConvertExact, RoundTripsThroughUtf8) {
  for (int cp = 1; cp <= 3; ++cp) {
    std::string all;
    for (int b = 0; b < 256; ++b)
      if (!(cp == 1 && b == 0x98)) all.push_back(static_cast<char>(b));
    std::string utf8 = ConvertExact(all, cp, kEncUtf8);
    EXPECT_TRUE(IsValidUtf8(utf8));
    EXPECT_EQ(ConvertExact(utf8, kEncUtf8, cp), all) << IconvName(cp);
  }
  // All 66 Russian letters survive every conversion.
  std::string letters = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";
  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) {
      std::string there = ConvertExact(ConvertExact(letters, kEncUtf8, a), a, b);
      EXPECT_EQ(ConvertExact(there, b, kEncUtf8), letters) << a << "->" << b;
    }
}

TEST(ConvertExact, IllFormedUtf8BecomesQuestionMarks) {
  const struct {
    std::string in, want;
  } rows[] = {
      {"\xC0\xAF", "??"},              // overlong "/": C0 is never valid
      {"\xE0\x80\xAF", "???"},         // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", "????"},    // overlong four-byte form
      {"\x80x\xBF", "?x?"},            // continuation bytes alone
      {"\xED\xA0\x80", "???"},         // a UTF-16 surrogate
      {"\xE2\x82", "?"},               // truncated at the end: one piece
      {"\xE2\x82x", "?x"},             // truncated before another character
      {"\xF4\x90\x80\x80", "????"},    // above U+10FFFF
      {"\xF5\x80", "??"},
      {"\xFF\xFE", "??"},
      {"a\xD0\xB0\xE2\x82\xAC", "a\xD0\xB0\xE2\x82\xAC"},  // well-formed stays
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},            // so does a four-byte character
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(r.in));
    EXPECT_EQ(ConvertExact(r.in, kEncUtf8, kEncUtf8), r.want);
    EXPECT_EQ(IsValidUtf8(r.in), r.in == r.want);
    // To an 8-bit codepage each piece is one "?" as well; the music note is
    // a character the codepage lacks.
    std::string to_1251 = ConvertExact(r.in, kEncUtf8, 1);
    EXPECT_EQ(std::count(to_1251.begin(), to_1251.end(), '?'),
              std::count(r.want.begin(), r.want.end(), '?') + (r.in == "\xF0\x9F\x8E\xB5" ? 1 : 0));
  }
}

TEST(ConvertExact, CharactersTheTargetLacksBecomeQuestionMarks) {
  EXPECT_EQ(ConvertExact("\xE2\x82\xAC", kEncUtf8, 2), "?");   // euro sign: not in CP866
  EXPECT_EQ(ConvertExact("\xE2\x82\xAC", kEncUtf8, 1), "\x88");  // but in Windows-1251
  EXPECT_EQ(ConvertExact("\xC3\xA9", kEncUtf8, 3), "?");        // é
  EXPECT_EQ(ConvertExact("\x98", 1, kEncUtf8), "?");            // no character in Windows-1251
  EXPECT_EQ(ConvertExact("\x98", 1, 1), "\x98");                // the same codepage copies
  // Ё, ё and Ъ, which the classic tables map to other characters.
  EXPECT_EQ(ConvertExact("\xA8\xB8\xDA", 1, 2), "\xF0\xF1\x9A");
  EXPECT_EQ(ConvertExact("\xA8\xB8\xDA", 1, 3), "\xB3\xA3\xFF");
  EXPECT_EQ(ConvertExact("\xB3\xA3\xFF", 3, 1), "\xA8\xB8\xDA");
}

// Latin-1 against iconv's ISO-8859-1, every byte both ways; a character
// beyond it and ill-formed UTF-8 become "?"; a codepage through UTF-8.
TEST(ConvertExact, Latin1) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = ConvertExact(all, kEncLatin1, kEncUtf8);
  EXPECT_EQ(utf8, Iconv(kEncLatin1, kEncUtf8, all).value_or("refused"));
  EXPECT_EQ(ConvertExact(utf8, kEncUtf8, kEncLatin1), all);
  EXPECT_EQ(ConvertExact("\xD0\x96 \xC3\xA9 \xC3", kEncUtf8, kEncLatin1), "? \xE9 ?");
  EXPECT_EQ(ConvertExact("\xE9t\xE9", kEncLatin1, kEncWin1251), "?t?");
  EXPECT_EQ(ConvertExact("\xC6", kEncWin1251, kEncLatin1), "?");  // Ж
  EXPECT_EQ(ConvertExact("\xA0\xAB", kEncWin1251, kEncLatin1), "\xA0\xAB");  // no-break space, guillemet
}

TEST(ParseEncoding, NamesAndNumbers) {
  const struct {
    const char* name;
    int want;  // 0: refused
  } rows[] = {
      {"1", 1}, {"1251", 1}, {"WIN1251", 1}, {"Windows-1251", 1}, {"cp1251", 1}, {" 2 ", 2},
      {"866", 2}, {"CP866", 2}, {"ibm866", 2}, {"3", 3}, {"KOI8R", 3}, {"koi8-r", 3}, {"4", 4},
      {"utf8", 4}, {"UTF-8", 4}, {"5", 5}, {"latin1", 5}, {"ISO-8859-1", 5}, {"0", 0}, {"6", 0}, {"", 0},
      {"257", 0}, {"koi8", 0}, {"latin", 0},
  };
  for (const auto& r : rows) EXPECT_EQ(ParseEncoding(r.name).value_or(0), r.want) << r.name;
}

}  // namespace
}  // namespace codepage
