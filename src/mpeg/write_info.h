// mpgWriteInfo: the tags of one file changed safely. The audio bytes never
// change; at every moment the file's name holds the whole old file or the
// whole new one.
#pragma once

#include <optional>
#include <string>

#include "mpeg/id3v2/tag_writer.h"
#include "mpeg/write_options.h"

namespace mpeg {

struct WriteResult {
  int status = 0;  // 0 written
  std::string reason;
  bool in_place = false;  // the new tag fitted the old one's space
};

WriteResult WriteFileInfo(const std::string& path, const id3v2::Changes& changes, const WriteOptions& options);

// Padding a rewritten tag gets, so that later edits fit in place.
inline constexpr std::size_t kNewPadding = 2048;

}  // namespace mpeg
