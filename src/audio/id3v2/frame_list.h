// Every frame of a tag as a REXX program lists it (FRAME.i), and the
// pictures among them (PICTURE.i): what no named field covers, read and
// written back through the same list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/random_access.h"
#include "audio/id3v2/tag.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::id3v2 {

// A frame id by its ID3v2.4 name: a 2.2 frame by its later one (TT2 is
// TIT2), a 2.3 frame renamed in 2.4 by the new name (TORY is TDOR); a frame
// that 2.4 does not have keeps its name (TYER).
std::string LaterName(std::string_view id);

struct FrameEntry {
  std::string id;    // four letters, the 2.4 name
  std::string desc;  // the description (TXXX, WXXX, COMM, USLT, APIC, GEOB, SYLT) or owner (UFID, PRIV)
  std::string lang;  // COMM, USLT, USER, SYLT
  std::string text;  // UTF-8: the values of a text frame (joined with "; "), a URL, a comment; empty for data
  std::uint64_t size = 0;  // the body's bytes as stored
};

// Whether a frame of `id` holds text a program can give (and so a frame of
// it can be made from FRAME.i.TEXT).
bool IsTextLike(std::string_view id);

std::vector<FrameEntry> ListFrames(RandomAccessFile& file, const Tag& tag, EightBit how);

struct PictureEntry {
  std::size_t frame = 0;  // its index among the tag's frames
  int type = 0;           // 0-20; 3 is the front cover
  std::string mime;       // "image/jpeg"; a 2.2 picture's format as a MIME type
  std::string desc;
  std::uint64_t size = 0;      // the picture's bytes
  std::uint64_t data_at = 0;   // where they start in the frame's data
  bool plain = true;           // stored as they are: neither compressed, encrypted nor unsynchronised
};

std::vector<PictureEntry> ListPictures(RandomAccessFile& file, const Tag& tag, EightBit how);

// A 2.2 picture's image format ("JPG", "PNG") as a MIME type.
std::string MimeOfFormat(std::string_view format);

}  // namespace audio::id3v2
