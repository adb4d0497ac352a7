// The one write pipeline every format's writer ends in. A writer describes
// the new file against the old one as pieces in order (stretches of the old
// file, new bytes, bytes made as they are written); Apply decides from the
// pieces alone whether anything changes ("unchanged", nothing written),
// whether one write over the file's own bytes does it, or whether a new
// file must be made and renamed over the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/replace.h"
#include "audio/core/request.h"

namespace audio {

using Put = std::function<bool(std::string_view)>;

struct Piece {
  enum class Kind { kOld, kNew, kMade } kind = Kind::kOld;
  std::int64_t from = 0, to = 0;  // kOld: the old file's bytes [from, to)
  bool audio = false;             // the audio (or bytes made from it): never written over in place
  std::string bytes;              // kNew
  std::uint64_t made = 0;         // kMade: how many bytes `make` gives
  // kMade: gives its bytes to `put` in order; false when a read failed
  // (the file's error, or errno for another file's), when `put` refused,
  // or when the bytes cannot be made after all: then `refusal` says why.
  std::function<bool(const Put&)> make;
  std::shared_ptr<std::optional<WriteResult>> refusal;
  std::uint64_t size() const {
    return kind == Kind::kOld ? static_cast<std::uint64_t>(to - from) : kind == Kind::kNew ? bytes.size() : made;
  }
};

class Plan {
 public:
  void Old(std::int64_t from, std::int64_t to, bool audio = false);
  void New(std::string bytes);
  void Made(std::uint64_t size, std::function<bool(const Put&)> make,
            std::shared_ptr<std::optional<WriteResult>> refusal = nullptr, bool audio = false);
  const std::vector<Piece>& pieces() const { return pieces_; }
  std::uint64_t size() const;

 private:
  std::vector<Piece> pieces_;
};

// Where the pieces' old stretches land in the new file: the new offset of
// old offset `at` (which a piece holds), for formats that point at their
// own bytes (MP4's chunk offsets); nothing when no piece holds it.
std::optional<std::int64_t> NewOffsetOf(const Plan& plan, std::int64_t at);

// Writes `plan` over the file `opened`, named `path`:
// - every piece its own old stretch at its own place: "unchanged";
// - the same length, or longer, with the bytes that change in one stretch
//   of at most kMaxInPlace bytes holding no audio: one write over the
//   file's own bytes (only the bytes that differ), the old ones put back
//   when it fails part-way;
// - shorter, with nothing changed before the new end: the file cut there;
// - otherwise a new file, renamed over the old one.
// After a write in place the file's descriptor is closed, checked; when
// the close fails, the old bytes are put back through the name.
WriteResult Apply(const std::string& path, OpenedFile& opened, const Plan& plan);

// Plans applied one after another, each in place, the file flushed
// between them so that no step reaches the disk before the one before it:
// for a change that must keep the file whole at every step (an MP4 moov
// moved to the end). A step that cannot be made in place, or fails, stops
// there, the steps made before it undone as far as the old bytes allow.
WriteResult ApplySteps(const std::string& path, OpenedFile& opened, const std::vector<Plan>& steps);

// The largest stretch of a file rewritten in place: a longer one (a large
// picture behind a changed title) goes to a new file, copied in pieces.
inline constexpr std::size_t kMaxInPlace = 8 << 20;

}  // namespace audio
