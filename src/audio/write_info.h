// mpgWriteInfo: the tags of one file changed safely, whatever its format.
// One pipeline: the file opened and measured, its format told, its writer
// asked for the new file as a plan, the ID3 tags around another format's
// bytes kept, removed or kept in step as asked, and the plan applied: not
// at all when nothing changes, over the file's own bytes when it fits, or
// as a new file renamed over the old one (see core/replace.h for what each
// promises).
#pragma once

#include <string>

#include "audio/core/options.h"
#include "audio/core/request.h"

namespace audio {

// A value is taken up to its first zero byte, as every argument is: a
// field copied from an ID3v1 block (zero-filled to its width) is its text.
WriteResult WriteFileInfo(const std::string& path, const WriteRequest& request, const WriteOptions& options);
inline WriteResult WriteFileInfo(const std::string& path, const FieldValues& values, const WriteOptions& options) {
  WriteRequest r;
  r.values = values;
  return WriteFileInfo(path, r, options);
}

}  // namespace audio
