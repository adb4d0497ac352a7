// What a format's writer is given and gives back: the file, where the
// format's own bytes lie in it (between any ID3 tags around them), the
// request; and the new bytes of that stretch as a plan for the one write
// pipeline, or the reason there are none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/changes.h"
#include "audio/core/named_fields.h"
#include "audio/core/options.h"
#include "audio/core/plan.h"
#include "audio/core/random_access.h"
#include "audio/core/replace.h"
#include "audio/core/request.h"

namespace audio {

// The format's own bytes [start, end): after the ID3v2 tags some files have
// in front of another format, before the ID3v1 blocks after it.
struct Span {
  std::int64_t start = 0, end = 0;
};

struct WriteJob {
  const std::string& path;
  OpenedFile& opened;
  RandomAccessFile& file;
  Span span;
  // Where the format's bytes start in the new file (0 when the ID3v2 tags
  // in front of them go), for formats that point at their own bytes.
  std::int64_t new_start = 0;
  const WriteRequest& request;
  const WriteOptions& options;
};

struct Planned {
  // A refusal, or "unchanged" decided before any plan.
  std::optional<WriteResult> result;
  // The new bytes of the span.
  Plan plan;
  // Or as well: steps over the whole file, each made in place, which
  // change it while it stays whole (an MP4 moov moved to its end); taken
  // when nothing around the span changes.
  std::vector<Plan> steps;
  // The fields as they will read, for an ID3v1 block kept in step.
  NamedFields after;
};

inline Planned Refused(WriteResult why) {
  Planned p;
  p.result = std::move(why);
  return p;
}

}  // namespace audio
