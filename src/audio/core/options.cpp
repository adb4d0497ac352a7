#include "audio/core/options.h"

#include "codepage/exact.h"
#include "audio/id3v2/tag.h"
#include "audio/core/named_fields.h"

namespace audio {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return out;
}

bool IsNamed(std::string_view name) {
  for (std::string_view n : kNamedNames)
    if (n == name) return true;
  return false;
}

}  // namespace

std::optional<id3v2::EightBit> ParseEightBit(std::string_view text) {
  std::string h = Lower(text);
  if (h == "auto") return id3v2::EightBit::kAuto;
  // "auto=1251": the decision made already (for a whole album, say), with
  // auto's rules for each text: UTF-8 as UTF-8, a Western name as Latin-1.
  if (h.rfind("auto=", 0) == 0) {
    std::optional<int> decided = codepage::ParseEncoding(h.substr(5));
    if (!decided || *decided == codepage::kEncUtf8) return std::nullopt;
    if (*decided == codepage::kEncLatin1) return id3v2::EightBit::kFileLatin1;
    return static_cast<id3v2::EightBit>(static_cast<int>(id3v2::EightBit::kFileLatin1) + *decided);
  }
  std::optional<int> cp = codepage::ParseEncoding(h);
  if (!cp) return std::nullopt;
  switch (*cp) {
    case codepage::kEncWin1251: return id3v2::EightBit::kWin1251;
    case codepage::kEncCp866: return id3v2::EightBit::kCp866;
    case codepage::kEncKoi8: return id3v2::EightBit::kKoi8;
    case codepage::kEncUtf8: return id3v2::EightBit::kUtf8;
    default: return id3v2::EightBit::kLatin1;
  }
}

std::optional<WriteOptions> ParseWriteOptions(std::string_view text) {
  WriteOptions o;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    std::string word = Lower(raw);
    at = end;
    if (word.empty()) continue;
    if (word == "v24") {
      o.force_v24 = true;
    } else if (word == "nov1") {
      o.v1 = WriteOptions::V1::kRemove;
    } else if (word == "v1" || word == "v1=latin1") {
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = 0;
    } else if (word.rfind("v1=", 0) == 0) {
      // ID3v1 is 8-bit text: UTF-8 there is what readers show garbled.
      std::optional<int> cp = codepage::ParseEncoding(word.substr(3));
      if (!cp || *cp == codepage::kEncUtf8) return std::nullopt;
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = *cp == codepage::kEncLatin1 ? 0 : *cp;
    } else if (word.rfind("how=", 0) == 0) {
      std::optional<id3v2::EightBit> how = ParseEightBit(word.substr(4));
      if (!how) return std::nullopt;
      o.how = *how;
    } else if (word.rfind("remove=", 0) == 0) {
      // Field names or frame ids, separated by commas.
      std::string_view list = raw.substr(7);
      while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string name = Upper(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) continue;
        if (!IsNamed(name) && name != "PICTURES" && !id3v2::IsFrameId(name)) return std::nullopt;
        o.remove.push_back(std::move(name));
      }
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace audio
