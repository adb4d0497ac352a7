// mpgReadPicture: a picture of a file's tags written to a file of its own,
// whole or not at all (a new file beside the one the name leads to,
// flushed and renamed; a symbolic link stays a link), copied in bounded
// pieces however large it is. The pictures are those mpgReadInfo lists, in
// its order, whatever the format.
#pragma once

#include <string>

namespace audio {

struct PictureResult {
  int status = 0;  // 0 written
  std::string reason;
};

// The `n`-th picture (from 1, as mpgReadInfo lists them) of `path` into `out`.
PictureResult ExportPicture(const std::string& path, long n, const std::string& out);

}  // namespace audio
