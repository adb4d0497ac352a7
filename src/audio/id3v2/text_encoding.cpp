#include "audio/id3v2/text_encoding.h"

#include <optional>

#include "codepage/exact.h"

namespace audio::id3v2 {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool Wide(int encoding) { return encoding == 1 || encoding == 2; }

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
// Written through a pointer into room for the longest result (three bytes
// a unit), then cut: tag text is mostly ASCII, a store a unit.
std::string Utf16ToUtf8(std::string_view s, bool big_endian) {
  std::string out(s.size() / 2 * 3, '\0');
  char* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t units = s.size() / 2;
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>(big_endian ? (p[2 * i] << 8) | p[2 * i + 1] : (p[2 * i + 1] << 8) | p[2 * i]);
  };
  auto put = [&](char32_t c) {
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {  // a pair of units gives these four bytes: room for them
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  for (std::size_t i = 0; i < units; ++i) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c <= 0xDFFF) {
      char32_t low = c <= 0xDBFF && i + 1 < units ? unit(i + 1) : 0;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        put(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
      c = kReplacement;
    }
    put(c);
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  return out;
}

}  // namespace

Terminated FindTerminator(int encoding, std::string_view s) {
  const std::size_t step = Wide(encoding) ? 2 : 1;
  for (std::size_t i = 0; i + step <= s.size(); i += step)
    if (s[i] == '\0' && (step == 1 || s[i + 1] == '\0')) return {i, i + step};
  return {s.size(), s.size()};
}

namespace {
bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
}  // namespace

std::vector<TextValue> DecodeStrings(int encoding, std::string_view s) {
  std::vector<TextValue> out;
  if (!Wide(encoding)) {
    // One byte a unit: each string ends at a zero byte.
    while (!s.empty()) {
      std::size_t end = s.find('\0');
      std::string_view piece = s.substr(0, end);
      if (encoding == 0) out.push_back({std::string(piece), true});
      else if (IsAscii(piece)) out.push_back({std::string(piece), false});  // valid UTF-8 as it is: most tags
      else out.push_back({codepage::ConvertExact(piece, codepage::kEncUtf8, codepage::kEncUtf8), false});
      s.remove_prefix(end == std::string_view::npos ? s.size() : end + 1);
    }
  } else {
    // UTF-16: each string ends at a zero unit, follows its byte-order mark,
    // or the order before it; one pass decodes and splits.
    bool big_endian = encoding == 2;
    std::size_t i = 0;
    while (i + 1 < s.size()) {
      std::size_t start = i;
      while (i + 1 < s.size() && (s[i] != '\0' || s[i + 1] != '\0')) i += 2;
      std::string_view piece = s.substr(start, i - start);
      if (encoding == 1 && piece.size() >= 2) {
        auto a = static_cast<unsigned char>(piece[0]), b = static_cast<unsigned char>(piece[1]);
        if (a == 0xFF && b == 0xFE) { big_endian = false; piece.remove_prefix(2); }
        else if (a == 0xFE && b == 0xFF) { big_endian = true; piece.remove_prefix(2); }
      }
      out.push_back({Utf16ToUtf8(piece, big_endian), false});
      i += 2;  // past the zero unit (or past the end: a string cut short loses its odd byte)
    }
  }
  while (!out.empty() && out.back().bytes.empty()) out.pop_back();
  return out;
}

int EncodingFor(std::string_view utf8, int major) {
  if (major == 4) return 3;
  // Only ASCII goes as ISO-8859-1: 8-bit text in real files is so often
  // another codepage that readers guess at it (this one too), and "é"
  // written as one byte could come back as "й".
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x80) return 1;
  return 0;
}

std::string EncodeString(std::string_view utf8, int encoding) {
  std::string out;
  if (encoding == 3) return std::string(utf8);
  if (encoding == 0) {
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
      char32_t c = codepage::DecodeUtf8(utf8, i);
      out.push_back(c > 0xFF ? '?' : static_cast<char>(c));
    }
    return out;
  }
  // 1: UTF-16 after a byte-order mark, little-endian; 2: UTF-16BE.
  out.reserve(2 + utf8.size() * 2);
  if (encoding == 1) out.append("\xFF\xFE", 2);
  auto unit = [&](char32_t u) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out.push_back(encoding == 1 ? low : high);
    out.push_back(encoding == 1 ? high : low);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = codepage::DecodeUtf8(utf8, i);
    if (c >= 0x10000 && c != codepage::kIllFormed) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c == codepage::kIllFormed ? U'?' : c);
    }
  }
  return out;
}

std::string_view Terminator(int encoding) { return Wide(encoding) ? std::string_view("\0\0", 2) : std::string_view("\0", 1); }

}  // namespace audio::id3v2
