#include "audio/write_info.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "audio/core/plan.h"
#include "audio/core/random_access.h"
#include "audio/core/replace.h"
#include "audio/core/write_job.h"
#include "audio/flac/flac.h"
#include "audio/formats.h"
#include "audio/id3v1/block.h"
#include "audio/mp3/mp3.h"
#include "audio/mp4/mp4.h"
#include "audio/ogg/ogg.h"
#include "codepage/exact.h"
#include "os/file_calls.h"

namespace audio {

namespace {

// Each text of the request up to its first zero byte, and valid UTF-8.
std::optional<WriteResult> Normalize(WriteRequest& request) {
  bool valid = true;
  auto take = [&](std::optional<std::string>& v) {
    if (!v) return;
    if (std::size_t zero = v->find('\0'); zero != std::string::npos) v->resize(zero);
    valid = valid && codepage::IsValidUtf8(*v);
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    take(request.values[i]);
    if (!request.lists[i]) continue;
    for (std::string& v : *request.lists[i]) {
      std::optional<std::string> one = std::move(v);
      take(one);
      v = std::move(*one);
    }
  }
  if (request.frames)
    for (FrameChange& c : *request.frames) {
      take(c.id);
      take(c.desc);
      take(c.lang);
      take(c.text);
    }
  if (request.pictures)
    for (PictureChange& p : *request.pictures) {
      take(p.desc);
      take(p.type);
    }
  if (!valid) return Fail(6, "not valid UTF-8");
  return std::nullopt;
}

std::optional<WriteResult> Open(const std::string& path, OpenedFile& opened) {
  if (path.empty() || path.find('\0') != std::string::npos) return Fail(2, "not found");
  opened.fd = os::Open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (opened.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Fail(2, "not found");
    if (errno == EISDIR) return Fail(3, "not a regular file");
    return Fail(4, "cannot open: " + std::string(std::strerror(errno)));
  }
  if (os::Fstat(opened.fd, opened.before) != 0) return ReadError(errno);
  if (!S_ISREG(opened.before.st_mode)) return Fail(3, "not a regular file");
  return std::nullopt;
}

// Another format's new bytes with the ID3 tags around them: the ID3v2 tags
// in front kept unless they go (noid3v2); the ID3v1 blocks after kept,
// removed (nov1), or the last one written anew with the new fields (v1;
// never added to such a file, whose players do not read one).
Plan Wrapped(const Located& l, const WriteOptions& options, const Planned& planned, std::int64_t size, bool& changed) {
  Plan out;
  changed = false;
  if (!options.remove_id3v2) out.Old(0, l.span.start);
  else changed = l.span.start > 0;
  for (const Piece& p : planned.plan.pieces()) {
    if (p.kind == Piece::Kind::kOld) out.Old(p.from, p.to, p.audio);
    else if (p.kind == Piece::Kind::kNew) out.New(p.bytes);
    else out.Made(p.made, p.make, p.refusal, p.audio);
  }
  if (l.v1_block.empty() || options.v1 == WriteOptions::V1::kKeep) {
    out.Old(l.span.end, size);
  } else if (options.v1 == WriteOptions::V1::kRemove) {
    changed = true;
  } else {
    out.Old(l.span.end, size - 128);
    const std::string block = id3v1::Make(planned.after, options.v1_codepage);
    changed = block != l.v1_block;
    out.New(block);
  }
  return out;
}

Planned PlanFormat(WriteJob& job, const Located& l) {
  switch (l.format) {
    case Format::kFlac: return flac::Write(job);
    case Format::kOgg: return ogg::Write(job);
    case Format::kMp4: return mp4::Write(job);
    case Format::kWav: return Refused(Fail(10, "a RIFF/WAVE file: its tags are not ID3v2 at the start"));
    case Format::kApe: return Refused(Fail(10, "a " + l.name + " file: its APEv2 tag is not written"));
    default: return mp3::Write(job);
  }
}

}  // namespace

WriteResult WriteFileInfo(const std::string& path, const WriteRequest& asked, const WriteOptions& options) {
  WriteRequest request = asked;
  if (std::optional<WriteResult> failed = Normalize(request)) return *failed;
  OpenedFile opened;
  if (std::optional<WriteResult> failed = Open(path, opened)) return *failed;
  opened.flush = options.flush;
  // A typical tag is a few KiB: the writer's first read takes 8 KiB, and
  // reads on only for a larger one.
  RandomAccessFile file(opened.fd, opened.before.st_size, 8 * 1024);
  std::optional<Located> l = Locate(file);
  if (!l) return ReadError(file.error());
  WriteJob job{path, opened, file, l->span, options.remove_id3v2 ? 0 : l->span.start, request, options};
  Planned planned = PlanFormat(job, *l);
  if (planned.result) return *planned.result;
  if (l->format == Format::kMp3) return Apply(path, opened, planned.plan);
  bool around = false;
  const Plan plan = Wrapped(*l, options, planned, file.size(), around);
  if (!planned.steps.empty() && !around) return ApplySteps(path, opened, planned.steps);
  return Apply(path, opened, plan);
}

}  // namespace audio
