// mpgWriteInfo: the tags of one file changed safely. The audio bytes never
// change; at every moment the file's name holds the whole old file or the
// whole new one.
#pragma once

#include <optional>
#include <string>

#include "mpeg/id3v2/tag_writer.h"

namespace mpeg {

struct WriteOptions {
  bool force_v24 = false;  // a 2.3 tag becomes 2.4
  enum class V1 { kKeep, kWrite, kRemove } v1 = V1::kKeep;
  int v1_codepage = 0;  // with kWrite: 0 Latin-1, else 1-3
};

// Reads the options a REXX user types: words, in any case, such as
// "v24", "v1", "v1=1251", "v1=koi8r", "v1=latin1", "nov1". Nothing for an
// unknown word.
std::optional<WriteOptions> ParseWriteOptions(std::string_view text);

struct WriteResult {
  int status = 0;  // 0 written
  std::string reason;
  bool in_place = false;  // the new tag fitted the old one's space
};

WriteResult WriteFileInfo(const std::string& path, const id3v2::Changes& changes, const WriteOptions& options);

// Padding a rewritten tag gets, so that later edits fit in place.
inline constexpr std::size_t kNewPadding = 2048;

}  // namespace mpeg
