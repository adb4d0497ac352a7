#include "audio/core/plan.h"

#include <errno.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>

#include "os/file_calls.h"

namespace audio {

void Plan::Old(std::int64_t from, std::int64_t to, bool audio) {
  if (to <= from) return;
  // A stretch that goes on from the last one is one piece.
  if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::kOld && pieces_.back().to == from &&
      pieces_.back().audio == audio) {
    pieces_.back().to = to;
    return;
  }
  Piece p;
  p.from = from;
  p.to = to;
  p.audio = audio;
  pieces_.push_back(std::move(p));
}

void Plan::New(std::string bytes) {
  if (bytes.empty()) return;
  if (!pieces_.empty() && pieces_.back().kind == Piece::Kind::kNew) {
    pieces_.back().bytes += bytes;
    return;
  }
  Piece p;
  p.kind = Piece::Kind::kNew;
  p.bytes = std::move(bytes);
  pieces_.push_back(std::move(p));
}

void Plan::Made(std::uint64_t size, std::function<bool(const Put&)> make,
                std::shared_ptr<std::optional<WriteResult>> refusal, bool audio) {
  if (size == 0) return;
  Piece p;
  p.kind = Piece::Kind::kMade;
  p.made = size;
  p.make = std::move(make);
  p.refusal = std::move(refusal);
  p.audio = audio;
  pieces_.push_back(std::move(p));
}

std::uint64_t Plan::size() const {
  std::uint64_t n = 0;
  for (const Piece& p : pieces_) n += p.size();
  return n;
}

std::optional<std::int64_t> NewOffsetOf(const Plan& plan, std::int64_t at) {
  std::int64_t position = 0;
  for (const Piece& p : plan.pieces()) {
    if (p.kind == Piece::Kind::kOld && p.from <= at && at < p.to) return position + (at - p.from);
    position += static_cast<std::int64_t>(p.size());
  }
  return std::nullopt;
}

namespace {

std::string ErrnoText(int e) { return std::strerror(e); }

// Why a made piece gave no bytes: its own refusal, else the read that
// failed (`error`).
WriteResult MadeFailure(const Piece& p, int error) {
  if (p.refusal && *p.refusal) return **p.refusal;
  return ReadFailure(error);
}

// Bytes read from a file into memory that is not cleared first.
struct Held {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::string_view view() const { return {data.get(), size}; }
};

// What one write over the file's own bytes would be: the stretch [at,
// at + bytes) and the bytes it held (shorter where the stretch runs past
// the old end).
struct Over {
  std::int64_t at = 0;
  std::int64_t old_size = 0, new_size = 0;
  // The new bytes and the old ones they go over, as stretches of what was
  // made and read: kept whole, so that trimming them copies nothing.
  std::string made;
  Held read;
  std::size_t made_from = 0, made_size = 0, read_from = 0, read_size = 0;
  std::string_view bytes() const { return std::string_view(made).substr(made_from, made_size); }
  std::string_view was() const { return read.view().substr(read_from, read_size); }
};

// The outcome of looking at a plan for a write in place.
struct InPlace {
  enum class Is { kUnchanged, kOver, kCut, kNo, kFailed } is = Is::kNo;
  Over over;
  WriteResult failure;
};

// How many bytes `a` and `b` share at their start, and at their end:
// compared a cache line at a time, since a tag's stretch runs to tens of
// kilobytes (a cover behind a changed title).
std::size_t CommonPrefix(std::string_view a, std::string_view b) {
  constexpr std::size_t kStep = 64;
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + kStep <= n && std::memcmp(a.data() + i, b.data() + i, kStep) == 0) i += kStep;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

std::size_t CommonSuffix(std::string_view a, std::string_view b) {
  constexpr std::size_t kStep = 64;
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + kStep <= n && std::memcmp(a.data() + a.size() - i - kStep, b.data() + b.size() - i - kStep, kStep) == 0) i += kStep;
  while (i < n && a[a.size() - 1 - i] == b[b.size() - 1 - i]) ++i;
  return i;
}

// The old bytes [at, at + n), read now (not through any copy held from
// before, which an earlier step may have made stale).
bool ReadNow(int fd, std::int64_t at, std::size_t n, Held& out) {
  out.data.reset(new char[n]);
  out.size = n;
  const std::int64_t got = os::ReadAt(fd, out.data.get(), n, at);
  if (got < 0) return false;
  if (static_cast<std::size_t>(got) < n) {
    errno = 0;
    return false;
  }
  return true;
}

InPlace LookInPlace(const OpenedFile& opened, const Plan& plan) {
  InPlace r;
  const std::vector<Piece>& pieces = plan.pieces();
  const std::int64_t old_size = opened.before.st_size, new_size = static_cast<std::int64_t>(plan.size());
  // Each piece's place in the new file, and which ones are their own old
  // stretch at their own place.
  std::vector<std::int64_t> at(pieces.size());
  std::optional<std::size_t> first, last;
  std::int64_t position = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    at[i] = position;
    const bool same = pieces[i].kind == Piece::Kind::kOld && pieces[i].from == position;
    if (!same) {
      if (!first) first = i;
      last = i;
    }
    position += static_cast<std::int64_t>(pieces[i].size());
  }
  if (!first) {
    r.is = new_size == old_size ? InPlace::Is::kUnchanged : InPlace::Is::kCut;
    r.over.at = new_size;
    r.over.old_size = old_size;
    r.over.new_size = new_size;
    // What the cut takes, to be put back if need be.
    if (new_size < old_size && old_size - new_size <= static_cast<std::int64_t>(kMaxInPlace) &&
        !ReadNow(opened.fd, new_size, static_cast<std::size_t>(old_size - new_size), r.over.read)) {
      r.is = InPlace::Is::kFailed;
      r.failure = ReadFailure(errno);
    }
    r.over.read_size = r.over.read.size;
    return r;
  }
  if (new_size < old_size) return r;  // a change before the new end as well as the cut
  const std::int64_t from = at[*first], to = at[*last] + static_cast<std::int64_t>(pieces[*last].size());
  if (to - from > static_cast<std::int64_t>(kMaxInPlace)) return r;
  for (std::size_t i = *first; i <= *last; ++i)
    if (pieces[i].audio) return r;
  Over& o = r.over;
  o.at = from;
  o.old_size = old_size;
  o.new_size = new_size;
  o.made.reserve(static_cast<std::size_t>(to - from));
  auto failed = [&](WriteResult why) {
    r.is = InPlace::Is::kFailed;
    r.failure = std::move(why);
    return std::move(r);
  };
  // The old bytes the write covers and the old pieces it moves, read in
  // one call: they lie together (a tag's frames shifted within it); pieces
  // from far away would make the read too large for a write in place.
  const std::int64_t was_to = std::min(to, old_size);
  std::int64_t lo = from, hi = was_to;
  for (std::size_t i = *first; i <= *last; ++i)
    if (pieces[i].kind == Piece::Kind::kOld) lo = std::min(lo, pieces[i].from), hi = std::max(hi, pieces[i].to);
  if (hi - lo > 2 * static_cast<std::int64_t>(kMaxInPlace)) return r;
  if (!ReadNow(opened.fd, lo, static_cast<std::size_t>(hi - lo), o.read)) return failed(ReadFailure(errno));
  o.read_from = static_cast<std::size_t>(from - lo);
  for (std::size_t i = *first; i <= *last; ++i) {
    const Piece& p = pieces[i];
    if (p.kind == Piece::Kind::kNew) {
      o.made += p.bytes;
    } else if (p.kind == Piece::Kind::kOld) {
      o.made += o.read.view().substr(static_cast<std::size_t>(p.from - lo), static_cast<std::size_t>(p.to - p.from));
    } else {
      errno = 0;
      if (!p.make([&](std::string_view b) {
            o.made += b;
            return true;
          }))
        return failed(MadeFailure(p, errno));
    }
  }
  const std::string_view was = o.read.view().substr(o.read_from, static_cast<std::size_t>(was_to - from));
  // Only the bytes that differ are written.
  const std::size_t same = CommonPrefix(o.made, was);
  const std::size_t tail =
      new_size == old_size ? CommonSuffix(std::string_view(o.made).substr(same), was.substr(same)) : 0;
  o.at += static_cast<std::int64_t>(same);
  o.made_from = same;
  o.made_size = o.made.size() - same - tail;
  o.read_from += same;
  o.read_size = was.size() - same - tail;
  r.is = o.made_size == 0 ? InPlace::Is::kUnchanged : InPlace::Is::kOver;
  return r;
}

// Makes the write LookInPlace found; `restored` says whether a write that
// failed part-way could be undone.
std::optional<WriteResult> Make(const OpenedFile& opened, const InPlace& look, bool* restored = nullptr) {
  if (look.is == InPlace::Is::kCut) {
    if (restored != nullptr) *restored = true;
    if (std::optional<WriteResult> changed = Unchanged(opened)) return changed;
    if (os::Ftruncate(opened.fd, look.over.new_size) != 0) return Fail(7, "cannot write: " + ErrnoText(errno));
    return std::nullopt;
  }
  return WriteOver(opened, look.over.at, look.over.bytes(), look.over.was(), restored);
}

// Puts back what a write in place changed, as far as the system lets it.
void Undo(const OpenedFile& opened, const InPlace& look) {
  os::WriteAt(opened.fd, look.over.was().data(), look.over.was().size(), look.over.at);
  if (look.over.new_size > look.over.old_size) os::Ftruncate(opened.fd, look.over.old_size);
}

WriteResult ToNewFile(const std::string& path, OpenedFile& opened, const Plan& plan) {
  const std::size_t room = static_cast<std::size_t>(std::clamp<std::uint64_t>(plan.size(), 64 << 10, 256 << 10));
  NewFile out(opened, room);
  if (std::optional<WriteResult> failed = out.Begin(path)) return *failed;
  const Put put = [&](std::string_view b) { return out.Put(b); };
  for (const Piece& p : plan.pieces()) {
    bool ok = true;
    switch (p.kind) {
      case Piece::Kind::kOld: ok = out.Copy(p.from, p.to); break;
      case Piece::Kind::kNew: ok = out.Put(p.bytes); break;
      case Piece::Kind::kMade:
        errno = 0;
        ok = p.make(put);
        // A write that failed, else bytes that cannot be made, else a read
        // (of the old file or another).
        if (!ok && out.Failure().status == 0) return MadeFailure(p, errno);
        break;
    }
    if (!ok) return out.Failure();
  }
  return out.Finish();
}

// The file closed after writes over its own bytes. A close that fails (a
// file system that writes back only then) leaves what reached the disk
// unknown: the old bytes go back through the name, as far as the system
// lets them, and the failure is answered.
WriteResult Done(const std::string& path, OpenedFile& opened, std::span<const InPlace> made) {
  std::optional<WriteResult> failed = opened.Close();
  if (!failed) {
    WriteResult r;
    r.in_place = true;
    return r;
  }
  OpenedFile again;
  again.fd = os::Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat now {};
  if (again.fd >= 0 && os::Fstat(again.fd, now) == 0 && now.st_ino == opened.before.st_ino && now.st_dev == opened.before.st_dev) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) Undo(again, *it);
    again.Close();
  }
  return *failed;
}

}  // namespace

WriteResult Apply(const std::string& path, OpenedFile& opened, const Plan& plan) {
  const InPlace look = LookInPlace(opened, plan);
  switch (look.is) {
    case InPlace::Is::kUnchanged: return Unchanged();
    case InPlace::Is::kFailed: return look.failure;
    case InPlace::Is::kNo: return ToNewFile(path, opened, plan);
    default: break;
  }
  if (std::optional<WriteResult> failed = Make(opened, look)) return *failed;
  return Done(path, opened, std::span<const InPlace>(&look, 1));
}

WriteResult ApplySteps(const std::string& path, OpenedFile& opened, const std::vector<Plan>& steps) {
  const std::int64_t first_size = opened.before.st_size;
  std::vector<InPlace> made;
  auto undo = [&](WriteResult why) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) Undo(opened, *it);
    return why;
  };
  for (const Plan& step : steps) {
    // After a step of our own, the file as that step left it.
    if (!made.empty() && os::Fstat(opened.fd, opened.before) != 0) return undo(ReadError(errno));
    InPlace look = LookInPlace(opened, step);
    if (look.is == InPlace::Is::kFailed) return undo(look.failure);
    if (look.is == InPlace::Is::kUnchanged) continue;
    if (look.is == InPlace::Is::kNo) return undo(Fail(7, "cannot write: a step of the change does not fit in place"));
    bool restored = true;
    if (std::optional<WriteResult> failed = Make(opened, look, &restored)) {
      // A step that could not be undone stays, and the steps before it
      // too (each step leaves the file whole with what came before it),
      // unless it lies in what the steps added: cutting that off undoes it.
      if (!restored && look.over.at < first_size) return *failed;
      return undo(*failed);
    }
    made.push_back(std::move(look));
    // The next step reaches the disk only after this one.
    if (os::Fsync(opened.fd) != 0) return undo(Fail(7, "cannot write: " + ErrnoText(errno)));
  }
  if (made.empty()) return Unchanged();
  return Done(path, opened, made);
}

}  // namespace audio
