/*
 * Turns the words a user types into ReadOptions and WriteOptions. Both parsers walk the text the
 * same way: skip spaces, cut the next word, lower its case, and refuse the whole text at the first
 * word they do not know. Both hand the way of reading 8-bit text to ParseEightBit, and upper-case
 * the names in a comma list before checking them. The calls share no changing state, so their
 * order does not matter.
 */
#include "audio/core/options.h"

#include "audio/core/named_fields.h"
#include "codepage/exact.h"
#include "text/case.h"

namespace audio {

namespace {

// An ID3v2 frame id as remove= takes it (PRIV, RVAD; 2.2's three letters):
// a capital letter, then capital letters and digits.
bool LooksLikeFrameId(std::string_view name) {
  // Only the shape is tested, so an id of the right form passes even if no tag uses it. The length
  // test also ensures that name[0] exists below.
  if (name.size() != 3 && name.size() != 4) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return name[0] >= 'A' && name[0] <= 'Z';
}

// The variables beside the named fields, as mpgReadInfo sets them.
constexpr std::string_view kOtherVariables[] = {
    "TAGS",   "VALID",    "MPEGVERSION", "LAYER",      "SAMPLERATE", "CHANNELS", "CHANNELMODE", "VBR",
    "BITRATE", "FRAMES", "DURATION",    "AUDIOSTART", "SIZE",       "FORMAT",   "CODEC",       "BITSPERSAMPLE",
};

}  // namespace

// The comparison is exact, so a caller must upper-case the name first, as ParseReadOptions does.
bool IsInfoVariable(std::string_view name) {
  if (NamedOf(name)) return true;
  for (std::string_view v : kOtherVariables)
    if (v == name) return true;
  return false;
}

std::optional<EightBit> ParseEightBit(std::string_view text) {
  std::string h = text::AsciiLower(text);
  if (h == "auto") return EightBit::kAuto;
  // "auto=1251": the decision made already (for a whole album, say), with
  // auto's rules for each text: UTF-8 as UTF-8, a Western name as Latin-1.
  if (h.rfind("auto=", 0) == 0) {
    std::optional<int> decided = codepage::ParseEncoding(h.substr(5));
    // "auto=" with UTF-8 is refused, since this form names the codepage for text that is not
    // UTF-8.
    if (!decided || *decided == codepage::kEncUtf8) return std::nullopt;
    if (*decided == codepage::kEncLatin1) return EightBit::kFileLatin1;
    // The codepage number is used as a distance from kFileLatin1: codepage 1 gives the enumerator
    // right after it, 2 the next. The enumerators of EightBit must therefore keep the order of the
    // codepage numbers.
    return static_cast<EightBit>(static_cast<int>(EightBit::kFileLatin1) + *decided);
  }
  std::optional<int> cp = codepage::ParseEncoding(h);
  if (!cp) return std::nullopt;
  switch (*cp) {
    case codepage::kEncWin1251: return EightBit::kWin1251;
    case codepage::kEncCp866: return EightBit::kCp866;
    case codepage::kEncKoi8: return EightBit::kKoi8;
    case codepage::kEncUtf8: return EightBit::kUtf8;
    default: return EightBit::kLatin1;
  }
}

std::optional<ReadOptions> ParseReadOptions(std::string_view text) {
  ReadOptions o;
  bool how_given = false;
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && text[at] == ' ') ++at;
    // A last word has no space after it: find gives npos, the largest value, and min turns that
    // into the end of the text.
    std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text::AsciiLower(text.substr(at, end - at));
    at = end;
    if (word.empty()) continue;
    if (word == "lists" || word == "full") o.lists = true;
    if (word == "frames" || word == "full") o.frames = true;
    if (word == "pictures" || word == "full") o.pictures = true;
    if (word == "lists" || word == "frames" || word == "pictures" || word == "full") continue;
    if (word.rfind("fields=", 0) == 0) {
      // A second fields= word adds to the same list, and a name given twice stays in it twice.
      if (!o.fields) o.fields.emplace();
      std::string_view list = std::string_view(word).substr(7);
      while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string name = text::AsciiUpper(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) continue;
        if (!IsInfoVariable(name)) return std::nullopt;
        o.fields->push_back(std::move(name));
      }
      // Empty names between commas are skipped, so "fields=" or "fields=,," leaves nothing here
      // and is refused.
      if (o.fields->empty()) return std::nullopt;
      continue;
    }
    std::optional<EightBit> how = ParseEightBit(word);
    // One way of reading is allowed: "latin1 auto" is refused, and so is the same way given twice.
    if (!how || how_given) return std::nullopt;
    o.how = *how;
    how_given = true;
  }
  return o;
}

// Unlike the reading options, a repeated choice is no error and the later word wins: "v1 nov1"
// ends as kRemove.
std::optional<WriteOptions> ParseWriteOptions(std::string_view text) {
  WriteOptions o;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(at, end - at);
    std::string word = text::AsciiLower(raw);
    at = end;
    if (word.empty()) continue;
    if (word == "v24") {
      o.force_v24 = true;
    } else if (word == "nov1") {
      o.v1 = WriteOptions::V1::kRemove;
    } else if (word == "noid3v2") {
      o.remove_id3v2 = true;
    } else if (word == "v1" || word == "v1=latin1") {
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = 0;
    } else if (word.rfind("v1=", 0) == 0) {
      // ID3v1 is 8-bit text: UTF-8 there is what readers show garbled.
      std::optional<int> cp = codepage::ParseEncoding(word.substr(3));
      if (!cp || *cp == codepage::kEncUtf8) return std::nullopt;
      o.v1 = WriteOptions::V1::kWrite;
      // Latin-1 is stored as 0 whatever number ParseEncoding gives it, matching the plain "v1"
      // branch.
      o.v1_codepage = *cp == codepage::kEncLatin1 ? 0 : *cp;
    } else if (word.rfind("how=", 0) == 0) {
      std::optional<EightBit> how = ParseEightBit(word.substr(4));
      if (!how) return std::nullopt;
      o.how = *how;
    } else if (word == "sync=0" || word == "sync=1") {
      o.flush = word == "sync=1";
    } else if (word.rfind("remove=", 0) == 0) {
      // Field names or frame ids, separated by commas.
      std::string_view list = raw.substr(7);
      while (!list.empty()) {
        std::size_t comma = list.find(',');
        std::string name = text::AsciiUpper(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (name.empty()) continue;
        // PICTURES needs its own test, being neither a named field nor short enough for a frame
        // id.
        if (!NamedOf(name) && name != "PICTURES" && !LooksLikeFrameId(name)) return std::nullopt;
        o.remove.push_back(std::move(name));
      }
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace audio
