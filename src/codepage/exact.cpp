#include "codepage/exact.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "codepage/unicode_tables.h"

namespace codepage {

namespace {

constexpr const UnicodeTable& ToUnicode(int encoding) {
  return encoding == kEncWin1251 ? kWin1251ToUnicode : encoding == kEncCp866 ? kCp866ToUnicode : kKoi8ToUnicode;
}

// Code point to byte for one 8-bit codepage, in pages of 256 code points:
// only the few pages a codepage uses are stored.
struct FromUnicode {
  static constexpr int kMaxPages = 8;
  std::array<std::uint8_t, 256> page_of{};  // high byte of the code point -> page slot + 1 (0: none)
  std::array<std::array<std::uint8_t, 256>, kMaxPages> bytes{};
  std::array<std::array<bool, 256>, kMaxPages> present{};

  constexpr explicit FromUnicode(const UnicodeTable& table) {
    int pages = 0;
    for (int b = 0; b < 256; ++b) {
      std::uint16_t c = table[b];
      if (c == kNoCharacter) continue;
      int hi = c >> 8;
      if (page_of[hi] == 0) page_of[hi] = static_cast<std::uint8_t>(++pages);
      int slot = page_of[hi] - 1;
      bytes[slot][c & 0xFF] = static_cast<std::uint8_t>(b);
      present[slot][c & 0xFF] = true;
    }
  }
  // The byte of `c`, or -1 when the codepage lacks it.
  constexpr int Find(char32_t c) const {
    if (c > 0xFFFF) return -1;
    int slot = page_of[c >> 8];
    if (slot == 0 || !present[slot - 1][c & 0xFF]) return -1;
    return bytes[slot - 1][c & 0xFF];
  }
};

constexpr FromUnicode kFromWin1251(kWin1251ToUnicode);
constexpr FromUnicode kFromCp866(kCp866ToUnicode);
constexpr FromUnicode kFromKoi8(kKoi8ToUnicode);

constexpr const FromUnicode& FromUnicodeOf(int encoding) {
  return encoding == kEncWin1251 ? kFromWin1251 : encoding == kEncCp866 ? kFromCp866 : kFromKoi8;
}

using ByteMap = std::array<std::uint8_t, 256>;

// One 8-bit codepage to another in a single table.
constexpr ByteMap Direct(int from, int to) {
  ByteMap m{};
  const UnicodeTable& source = ToUnicode(from);
  const FromUnicode& target = FromUnicodeOf(to);
  for (int b = 0; b < 256; ++b) {
    int t = source[b] == kNoCharacter ? -1 : target.Find(source[b]);
    m[b] = static_cast<std::uint8_t>(t < 0 ? '?' : t);
  }
  return m;
}

constexpr std::array<ByteMap, 9> kDirect = {Direct(1, 1), Direct(1, 2), Direct(1, 3), Direct(2, 1), Direct(2, 2),
                                            Direct(2, 3), Direct(3, 1), Direct(3, 2), Direct(3, 3)};

// Each byte of an 8-bit codepage as UTF-8: up to three bytes and a length.
struct Utf8Bytes {
  std::array<std::array<char, 4>, 256> bytes{};  // padded to four for one store
  std::array<std::uint8_t, 256> size{};
  constexpr explicit Utf8Bytes(const UnicodeTable& table) {
    for (int b = 0; b < 256; ++b) {
      char32_t c = table[b] == kNoCharacter ? U'?' : table[b];
      if (c < 0x80) {
        bytes[b] = {static_cast<char>(c), 0, 0, 0};
        size[b] = 1;
      } else if (c < 0x800) {
        bytes[b] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0, 0};
        size[b] = 2;
      } else {
        bytes[b] = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (c & 0x3F)), 0};
        size[b] = 3;
      }
    }
  }
};

constexpr std::array<Utf8Bytes, 3> kToUtf8 = {Utf8Bytes(kWin1251ToUnicode), Utf8Bytes(kCp866ToUnicode),
                                              Utf8Bytes(kKoi8ToUnicode)};

bool Equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<int> ParseEncoding(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  static constexpr std::pair<std::string_view, int> kNames[] = {
      {"1", 1},          {"1251", 1},         {"win1251", 1}, {"windows-1251", 1}, {"cp1251", 1},
      {"2", 2},          {"866", 2},          {"cp866", 2},   {"ibm866", 2},
      {"3", 3},          {"koi8r", 3},        {"koi8-r", 3},
      {"4", 4},          {"utf8", 4},         {"utf-8", 4},
      {"5", 5},          {"latin1", 5},       {"latin-1", 5}, {"iso-8859-1", 5},   {"iso8859-1", 5},
  };
  for (const auto& [n, encoding] : kNames)
    if (Equal(name, n)) return encoding;
  return std::nullopt;
}

char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  char32_t c;
  unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    ++i;  // a continuation byte alone, C0, C1, F5-FF
    return kIllFormed;
  }
  std::size_t k = i + 1;
  for (int n = 0; n < need; ++n, ++k) {
    if (k >= s.size()) {
      i = k;
      return kIllFormed;
    }
    unsigned char b = byte(k);
    if (b < (n == 0 ? lo : 0x80) || b > (n == 0 ? hi : 0xBF)) {
      i = k;  // the well-formed prefix is one piece; this byte starts the next
      return kIllFormed;
    }
    c = (c << 6) | (b & 0x3F);
  }
  i = k;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();)
    if (DecodeUtf8(s, i) == kIllFormed) return false;
  return true;
}

std::string ConvertExact(std::string_view s, int from, int to) {
  std::string out;
  if (from == kEncLatin1 || to == kEncLatin1) {
    // Latin-1's bytes are the first 256 code points: no table, and a
    // codepage on the other side goes through UTF-8.
    if (from == to) return std::string(s);
    if (from != kEncUtf8 && to != kEncUtf8) return ConvertExact(ConvertExact(s, from, kEncUtf8), kEncUtf8, to);
    if (from == kEncLatin1) {
      out.reserve(s.size() * 2);
      for (unsigned char b : s) AppendUtf8(out, b);
      return out;
    }
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
      char32_t c = DecodeUtf8(s, i);
      out.push_back(c > 0xFF ? '?' : static_cast<char>(c));  // kIllFormed is above 0xFF too
    }
    return out;
  }
  if (from != kEncUtf8 && to != kEncUtf8) {
    // The same codepage on both sides is a copy: even a byte without a
    // character stays what it was.
    if (from == to) return std::string(s);
    const ByteMap& map = kDirect[(from - 1) * 3 + (to - 1)];
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = static_cast<char>(map[static_cast<unsigned char>(s[i])]);
    return out;
  }
  if (from != kEncUtf8) {
    // Written through a pointer into room for the longest result, then cut:
    // no per-byte growth checks.
    const Utf8Bytes& table = kToUtf8[from - 1];
    out.resize(s.size() * 3 + 1);  // one byte of slack for the four-byte stores
    char* o = out.data();
    for (unsigned char b : s) {
      std::memcpy(o, table.bytes[b].data(), 4);
      o += table.size[b];
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
  }
  // UTF-8 in: the result is never longer than the input (each character or
  // ill-formed piece gives at most as many bytes as it took).
  out.resize(s.size());
  char* o = out.data();
  const FromUnicode* target = to == kEncUtf8 ? nullptr : &FromUnicodeOf(to);
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {  // the common case, a byte at a time
      *o++ = static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t start = i;
    char32_t c;
    unsigned char b1 = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
    if (b >= 0xC2 && b <= 0xDF && (b1 & 0xC0) == 0x80) {  // two bytes, all of Cyrillic: inline
      c = (static_cast<char32_t>(b & 0x1F) << 6) | (b1 & 0x3F);
      i += 2;
    } else {
      c = DecodeUtf8(s, i);
    }
    if (c == kIllFormed) {
      *o++ = '?';
    } else if (target == nullptr) {
      std::memcpy(o, s.data() + start, i - start);  // well-formed: copied as it stands
      o += i - start;
    } else {
      int t = target->Find(c);
      *o++ = t < 0 ? '?' : static_cast<char>(t);
    }
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace codepage
