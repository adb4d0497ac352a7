// mpgReadPicture: a picture of a file's tag written to a file of its own,
// whole or not at all (a new file beside the target, flushed and renamed),
// copied in bounded pieces however large it is.
#pragma once

#include <string>

namespace audio {

struct PictureResult {
  int status = 0;  // 0 written
  std::string reason;
};

// The `n`-th picture (from 1, in the tag's order) of `path` into `out`.
PictureResult ExportPicture(const std::string& path, long n, const std::string& out);

}  // namespace audio
