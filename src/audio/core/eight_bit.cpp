#include "audio/core/eight_bit.h"

#include <optional>

#include "codepage/detect.h"
#include "codepage/exact.h"

namespace audio {

namespace {

// Well-formed UTF-8 with multibyte sequences, as it stands but for a
// sequence the end of a field cut short; not UTF-8 of another script than
// Europe's whose bytes read as Russian in a codepage, where `cyrillic` is
// given to take that codepage.
std::optional<std::string> AsUtf8(std::string_view bytes, int* cyrillic = nullptr) {
  if (!codepage::IsMultibyteUtf8(bytes, true)) return std::nullopt;
  std::size_t end = bytes.size();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t at = i;
    if (codepage::DecodeUtf8(bytes, i) == codepage::kIllFormed) {
      end = at;
      break;
    }
  }
  const std::string_view whole = bytes.substr(0, end);
  if (cyrillic != nullptr && !codepage::IsEuropeanUtf8(whole)) {
    const int detected = codepage::DetectEncoding(bytes);
    if (detected >= 1 && detected <= 3) {
      *cyrillic = detected;
      return std::nullopt;
    }
  }
  return std::string(whole);
}

}  // namespace

std::string EightBitToUtf8(std::string_view bytes, EightBit how) {
  int from = 0;  // 0: Latin-1
  switch (how) {
    case EightBit::kWin1251: from = codepage::kEncWin1251; break;
    case EightBit::kCp866: from = codepage::kEncCp866; break;
    case EightBit::kKoi8: from = codepage::kEncKoi8; break;
    case EightBit::kLatin1: break;
    case EightBit::kUtf8:
      if (std::optional<std::string> utf8 = AsUtf8(bytes)) return std::move(*utf8);
      return codepage::ConvertExact(bytes, codepage::kEncUtf8, codepage::kEncUtf8);
    case EightBit::kAuto: {
      int cyrillic = 0;
      if (std::optional<std::string> utf8 = AsUtf8(bytes, &cyrillic)) return std::move(*utf8);
      int detected = codepage::DetectEncoding(bytes);
      if (detected >= 1 && detected <= 3) from = detected;
      break;
    }
    case EightBit::kFileLatin1:
    case EightBit::kFileWin1251:
    case EightBit::kFileCp866:
    case EightBit::kFileKoi8: {
      int cyrillic = 0;
      if (std::optional<std::string> utf8 = AsUtf8(bytes, &cyrillic)) return std::move(*utf8);
      from = static_cast<int>(how) - static_cast<int>(EightBit::kFileLatin1);
      if (cyrillic != 0) {
        if (from == 0) from = cyrillic;  // the text's own codepage where the file named none
        break;
      }
      if (from != 0 && codepage::LooksWestern(bytes, from)) from = 0;  // "Café" beside Cyrillic titles
      break;
    }
  }
  if (from != 0) return codepage::ConvertExact(bytes, from, codepage::kEncUtf8);
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char b : bytes) codepage::AppendUtf8(out, b);
  return out;
}

EightBit DecideFile(std::span<const std::string_view> texts, int* sure) {
  const codepage::Decision d = codepage::DetectTogether(texts);
  if (sure != nullptr) *sure = d.sure;
  switch (d.encoding) {
    case codepage::kDetectedWin1251: return EightBit::kFileWin1251;
    case codepage::kDetectedCp866: return EightBit::kFileCp866;
    case codepage::kDetectedKoi8: return EightBit::kFileKoi8;
    default: return EightBit::kFileLatin1;
  }
}

}  // namespace audio
