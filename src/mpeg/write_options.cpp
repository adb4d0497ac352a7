/*
 * Turns option words into WriteOptions and builds the 128-byte ID3v1 block from ID3v2 frames.
 * WriteFileInfo compares that block byte for byte with the file's old one to see whether it can
 * stay, so widths and zero padding must remain exact.
 */
#include "mpeg/write_options.h"

#include <stdlib.h>

#include "codepage/exact.h"
#include "mpeg/genres.h"
#include "mpeg/id3v2/tag_reader.h"

namespace mpeg {

std::optional<WriteOptions> ParseWriteOptions(std::string_view text) {
  WriteOptions o;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(at, end - at));
    at = end;
    if (word.empty()) continue;
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (word == "v24") {
      o.force_v24 = true;
    } else if (word == "nov1") {
      o.v1 = WriteOptions::V1::kRemove;
    } else if (word == "v1" || word == "v1=latin1") {
      // Later words win: "v1=1251 v1" ends as Latin-1, and "v1 nov1" removes the block.
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = 0;
    } else if (word.rfind("v1=", 0) == 0) {
      std::optional<int> cp = codepage::ParseEncoding(word.substr(3));
      // UTF-8 is refused because the block holds 8-bit text.
      if (!cp || *cp == codepage::kEncUtf8) return std::nullopt;
      o.v1 = WriteOptions::V1::kWrite;
      o.v1_codepage = *cp;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// The ID3v1 block for the fields the file will have, in an 8-bit form.
std::string V1Block(const std::vector<id3v2::RawFrame>& frames, int codepage) {
  auto eight_bit = [&](const std::optional<std::string>& utf8, std::size_t width) {
    std::string s = utf8.value_or("");
    std::string out;
    if (codepage != 0) {
      out = codepage::ConvertExact(s, codepage::kEncUtf8, codepage);
    } else {
      // DecodeUtf8 moves i forward. U+00E9 becomes the byte E9, while U+0416 has no Latin-1 byte
      // and becomes a question mark.
      for (std::size_t i = 0; i < s.size();) {
        char32_t c = codepage::DecodeUtf8(s, i);
        out.push_back(c == codepage::kIllFormed || c > 0xFF ? '?' : static_cast<char>(c));
      }
    }
    // Cut after the conversion, so the width counts 8-bit characters and no UTF-8 sequence is
    // split.
    out.resize(std::min(out.size(), width));
    out.resize(width, '\0');
    return out;
  };
  std::string track = id3v2::FrameText(frames, "TRCK").value_or("");
  // "5/12" gives 5. Only 1 to 255 fits the track byte; otherwise the comment keeps all 30 bytes.
  int number = std::atoi(track.c_str());
  std::string comment;
  for (const auto& f : frames) {
    if (f.id != "COMM") continue;
    std::string_view b = f.body;
    if (b.size() < 5) continue;
    // The three language bytes after the encoding byte are left out, so the values are the
    // description, then the text. The first COMM frame long enough decides, whatever its
    // description.
    std::vector<std::string> v = id3v2::TextValues(std::string(1, b[0]) + std::string(b.substr(4)), id3v2::EightBit::kLatin1);
    comment = v.size() >= 2 ? v[1] : "";
    break;
  }
  std::string year = id3v2::FrameText(frames, "TDRC").value_or(id3v2::FrameText(frames, "TYER").value_or(""));
  // The parts add up to 3 + 90 + 4 + 30 + 1 = 128 bytes; a track number takes its zero byte and
  // itself from the comment's 30.
  std::string block = "TAG" + eight_bit(id3v2::FrameText(frames, "TIT2"), 30) +
                      eight_bit(id3v2::FrameText(frames, "TPE1"), 30) + eight_bit(id3v2::FrameText(frames, "TALB"), 30) +
                      eight_bit(year.substr(0, 4), 4) + eight_bit(comment, number > 0 && number < 256 ? 28 : 30);
  if (number > 0 && number < 256) {
    block.push_back('\0');
    block.push_back(static_cast<char>(number));
  }
  std::string genre = id3v2::ResolveGenre(id3v2::FrameText(frames, "TCON").value_or(""));
  // 255 stands for no genre and stays when the name is empty or matches none of codes 0 to 191.
  int code = 255;
  for (int g = 0; g < 192 && code == 255; ++g)
    if (!genre.empty() && id3v2::GenreName(g) == genre) code = g;
  block.push_back(static_cast<char>(code));
  return block;
}

}  // namespace mpeg
