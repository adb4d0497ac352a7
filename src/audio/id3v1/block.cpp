/*
 * Turns a 128-byte ID3v1 block into tag fields and builds such a block from named ones. Both
 * directions rest on the same fixed offsets, from the title at 3 to the genre byte at 127. Reading
 * checks neither length nor "TAG", so the caller must pass a whole block.
 */
#include "audio/id3v1/block.h"

#include <cstdlib>

#include "codepage/exact.h"

namespace audio::id3v1 {

using id3v2::Field;

std::string_view Text(std::string_view block, std::size_t at, std::size_t width) {
  std::string_view f = block.substr(at, width);
  // Without a zero byte, find gives npos and the full width is kept.
  f = f.substr(0, f.find('\0'));
  while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.remove_suffix(1);
  return f;
}

// A zero track byte makes the block ID3v1.0, so track 0 is never reported.
bool IsV11(std::string_view block) { return block[125] == '\0' && block[126] != '\0'; }

id3v2::TagFields Read(std::string_view block, id3v2::EightBit how) {
  id3v2::TagFields v1;
  const bool v11 = IsV11(block);
  auto text = [&](Field f, std::size_t at, std::size_t width) {
    std::string_view t = Text(block, at, width);
    if (t.empty()) return;
    std::string v = id3v2::EightBitToUtf8(t, how);
    // UTF-8 cut by the field's width loses its last half letter: a space
    // before it is trimmed as any other.
    while (!v.empty() && v.back() == ' ') v.pop_back();
    v1[f] = std::move(v);
  };
  text(Field::kTitle, 3, 30);
  text(Field::kArtist, 33, 30);
  text(Field::kAlbum, 63, 30);
  text(Field::kYear, 93, 4);
  text(Field::kComment, 97, v11 ? 28 : 30);
  // The cast keeps track 200 from reading as -56 where char is signed.
  if (v11) v1[Field::kTrack] = std::to_string(static_cast<unsigned char>(block[126]));
  std::string_view genre = id3v2::GenreName(static_cast<unsigned char>(block[127]));
  if (!genre.empty()) v1[Field::kGenre] = std::string(genre);
  return v1;
}

std::string Make(const NamedFields& fields, int codepage) {
  auto eight_bit = [&](const std::string& s, std::size_t width) {
    std::string out;
    if (codepage != 0) {
      out = codepage::ConvertExact(s, codepage::kEncUtf8, codepage);
    } else {
      // DecodeUtf8 advances i itself.
      for (std::size_t i = 0; i < s.size();) {
        char32_t c = codepage::DecodeUtf8(s, i);
        out.push_back(c > 0xFF ? '?' : static_cast<char>(c));  // kIllFormed is above 0xFF too
      }
    }
    // The width counts converted bytes, not letters; zeros fill the rest so later fields keep
    // their offsets.
    out.resize(std::min(out.size(), width));
    out.resize(width, '\0');
    return out;
  };
  // atoi stops at the slash: "5/12" gives 5. Zero, 256 or plain text leaves a 30-byte comment and
  // no track.
  int number = std::atoi(fields[Named::kTrack].c_str());
  bool v11 = number > 0 && number < 256;
  std::string block = "TAG" + eight_bit(fields[Named::kTitle], 30) + eight_bit(fields[Named::kArtist], 30) +
                      eight_bit(fields[Named::kAlbum], 30) + eight_bit(fields[Named::kYear].substr(0, 4), 4) +
                      eight_bit(fields[Named::kComment], v11 ? 28 : 30);
  // 28 comment bytes plus these two make 30, so both forms total 128.
  if (v11) {
    block.push_back('\0');
    block.push_back(static_cast<char>(number));
  }
  const std::string& genre = fields[Named::kGenre];
  // Stays 255 unless a name matches exactly, case included.
  int code = 255;
  for (int g = 0; g < 192 && code == 255; ++g)
    if (!genre.empty() && id3v2::GenreName(g) == genre) code = g;
  block.push_back(static_cast<char>(code));
  return block;
}

}  // namespace audio::id3v1
