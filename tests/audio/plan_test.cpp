// The one write pipeline on plans made by hand: each way a plan is carried
// out (unchanged, one write over the file's own bytes, a cut, a new file,
// steps), what a piece that cannot be made answers in each, and the file
// after a failure.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "audio/core/plan.h"
#include "os/file_calls.h"
#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using testing_support::FileCall;
using testing_support::ReadFile;
using testing_support::TempDir;

const std::string kOld = [] {
  std::string s(4096, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}();

// The file opened as the writers open it.
struct Opened {
  explicit Opened(const std::string& path) : path(path) {
    file.fd = os::Open(path.c_str(), O_RDWR | O_CLOEXEC);
    os::Fstat(file.fd, file.before);
  }
  std::string path;
  OpenedFile file;
};

// A piece made as the file is written: `bytes`, or a failure as a writer's
// piece fails (its own refusal, a read error, bytes no longer there).
enum class Made { kGives, kRefuses, kReadError, kGone };
Plan WithMade(Made how, const std::string& bytes, bool audio = false) {
  auto refusal = std::make_shared<std::optional<WriteResult>>();
  Plan p;
  p.Old(0, 100);
  p.Made(
      bytes.size(),
      [how, bytes, refusal](const Put& put) {
        switch (how) {
          case Made::kGives: return put(bytes);
          case Made::kRefuses: *refusal = Fail(11, "cannot be made"); return false;
          case Made::kReadError: errno = EIO; return false;
          case Made::kGone: errno = 0; return false;
        }
        return false;
      },
      refusal, audio);
  p.Old(100 + static_cast<std::int64_t>(bytes.size()), static_cast<std::int64_t>(kOld.size()), true);
  return p;
}

// "XY" over the old file's bytes 10 and 11: a write in place.
Plan TwoBytesOver() {
  Plan p;
  p.Old(0, 10);
  p.New("XY");
  p.Old(12, 4096);
  return p;
}

TEST(Plan, EachWayAPlanIsCarriedOut) {
  TempDir dir;
  const std::string made(50, 'M');
  struct Case {
    const char* what;
    Plan plan;
    std::string after;
    bool unchanged, in_place;
  };
  Plan same, same_bytes, over, cut, grown, longer, audio, empty_made;
  same_bytes.Old(0, 10);
  same_bytes.New(kOld.substr(10, 5));  // new bytes that are the old ones
  same_bytes.Old(15, 4096);
  same.Old(0, 2000);
  same.Old(2000, 4096, true);
  over.Old(0, 10);
  over.New(kOld.substr(10, 5) + "XY" + kOld.substr(17, 3));  // only "XY" differs
  over.Old(20, 4096, true);
  cut.Old(0, 4000, true);
  grown.Old(0, 4096, true);
  grown.New("tail");
  longer.New("front");
  longer.Old(0, 4096, true);
  audio.Old(0, 100);
  audio.New("XY");
  audio.Old(102, 4096);  // not audio: in place
  empty_made.Old(0, 4096);
  empty_made.Made(0, [](const Put&) { return false; });  // nothing to make: not a piece
  const Case cases[] = {
      {"every piece in its place", std::move(same), kOld, true, false},
      {"new bytes the same as the old", std::move(same_bytes), kOld, true, false},
      {"two bytes in the middle", std::move(over), kOld.substr(0, 15) + "XY" + kOld.substr(17), false, true},
      {"a cut", std::move(cut), kOld.substr(0, 4000), false, true},
      {"bytes added at the end", std::move(grown), kOld + "tail", false, true},
      {"bytes added in front of the audio", std::move(longer), "front" + kOld, false, false},
      {"bytes the same length before other bytes", std::move(audio), kOld.substr(0, 100) + "XY" + kOld.substr(102), false, true},
      {"an empty made piece", std::move(empty_made), kOld, true, false},
      {"a made piece over the audio's place", WithMade(Made::kGives, made, true), kOld.substr(0, 100) + made + kOld.substr(150),
       false, false},
      {"a made piece in place", WithMade(Made::kGives, made), kOld.substr(0, 100) + made + kOld.substr(150), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened f(dir.Write("a", kOld));
    WriteResult r = Apply(f.path, f.file, c.plan);
    EXPECT_EQ(r.status, 0) << r.reason;
    EXPECT_EQ(r.unchanged, c.unchanged);
    EXPECT_EQ(r.in_place, c.in_place);
    EXPECT_EQ(ReadFile(f.path), c.after);
  }
}

// A made piece that fails answers its own refusal, else the read error,
// else the file changed (bytes no longer there), and the file stays.
TEST(Plan, AMadePieceThatFailsLeavesTheFile) {
  TempDir dir;
  const std::string made(50, 'M');
  struct Case {
    Made how;
    int status;
  };
  for (bool audio : {false, true}) {  // in place, and by a new file
    for (const Case& c : {Case{Made::kRefuses, 11}, Case{Made::kReadError, 5}, Case{Made::kGone, 8}}) {
      SCOPED_TRACE(std::to_string(audio) + " " + std::to_string(c.status));
      const int open = testing_support::OpenDescriptors();
      {
        Opened f(dir.Write("a", kOld));
        WriteResult r = Apply(f.path, f.file, WithMade(c.how, made, audio));
        EXPECT_EQ(r.status, c.status) << r.reason;
        EXPECT_EQ(ReadFile(f.path), kOld);
      }
      EXPECT_EQ(testing_support::OpenDescriptors(), open);
      std::vector<std::string> names;
      ASSERT_EQ(os::ReadFolder(dir.path().c_str(), names), 0);
      EXPECT_EQ(names.size(), 1u);  // no new file left beside it
    }
  }
}

TEST(Plan, NewOffsetsFollowTheOldStretches) {
  Plan p;
  p.New("12345");
  p.Old(100, 200);
  p.Old(0, 50);
  EXPECT_EQ(NewOffsetOf(p, 100), 5);
  EXPECT_EQ(NewOffsetOf(p, 199), 104);
  EXPECT_EQ(NewOffsetOf(p, 10), 115);
  EXPECT_EQ(NewOffsetOf(p, 60), std::nullopt);  // no piece holds it
  EXPECT_EQ(NewOffsetOf(Plan{}, 0), std::nullopt);
}

TEST(Plan, StepsOneAfterAnother) {
  TempDir dir;
  auto step = [](std::int64_t at, std::string bytes, std::int64_t size) {
    Plan p;
    p.Old(0, at);
    p.New(bytes);
    p.Old(at + static_cast<std::int64_t>(bytes.size()), size);
    return p;
  };
  Plan unchanged;
  unchanged.Old(0, 4096);
  Plan append, appended;
  append.Old(0, 4096);
  append.New("more");
  appended.Old(0, 4100);  // the file as the step before left it
  Plan cut_back;
  cut_back.Old(0, 4096);
  Plan front;
  front.New("x");
  front.Old(0, 4096);
  struct Case {
    const char* what;
    std::vector<Plan> steps;
    int status;
    bool unchanged;
    std::string after;
  };
  const Case cases[] = {
      {"every step as the file is", {unchanged, unchanged}, 0, true, kOld},
      {"an unchanged step among others", {append, appended, step(0, "AB", 4100)}, 0, false, "AB" + kOld.substr(2) + "more"},
      {"a step that cuts what one before added", {append, cut_back}, 0, false, kOld},
      // A step that does not fit in place stops the change: the steps
      // before it are undone.
      {"a step that must move bytes", {append, front}, 7, false, kOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened f(dir.Write("a", kOld));
    WriteResult r = ApplySteps(f.path, f.file, c.steps);
    EXPECT_EQ(r.status, c.status) << r.reason;
    EXPECT_EQ(r.unchanged, c.unchanged);
    EXPECT_EQ(ReadFile(f.path), c.after);
  }
}

// A close that fails after a write in place puts the old bytes back
// through the name, unless the name no longer leads to that file or
// cannot be opened again (then the new bytes stay, and the failure is
// answered all the same).
TEST(Plan, AFailingCloseAfterAWriteInPlace) {
  TempDir dir;
  const Plan over = TwoBytesOver();
  const std::string changed = kOld.substr(0, 10) + "XY" + kOld.substr(12);
  enum class Then { kReopened, kReplaced, kNotOpened, kNotMeasured };
  for (Then then : {Then::kReopened, Then::kReplaced, Then::kNotOpened, Then::kNotMeasured}) {
    SCOPED_TRACE(static_cast<int>(then));
    Opened f(dir.Write("a", kOld));
    dir.Write("other", "another file");
    testing_support::FaultyFiles files;
    bool written = false, closing = false, reopening = false, measuring = false;
    files.before = [&](FileCall call, int) {
      if (call == FileCall::kPwrite) written = true;
      if (call == FileCall::kClose && written && !closing) {
        closing = true;
        if (then == Then::kReplaced) {
          files.Disarm();
          os::Rename((dir.path() + "/other").c_str(), f.path.c_str());
        }
        files.Arm({.at = 1, .error = EIO});
      } else if (call == FileCall::kOpen && closing && !reopening) {
        reopening = true;
        if (then == Then::kNotOpened) files.Arm({.at = 1, .error = EACCES});
      } else if (call == FileCall::kFstat && reopening && !measuring) {
        measuring = true;
        if (then == Then::kNotMeasured) files.Arm({.at = 1, .error = EIO});
      }
    };
    WriteResult r = Apply(f.path, f.file, over);
    files.Disarm();
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.reason, "cannot write: Input/output error");
    const std::string want[] = {kOld, "another file", changed, changed};
    EXPECT_EQ(ReadFile(f.path), want[static_cast<int>(then)]);
  }
}

// A made piece that goes on after its put failed (a disk full while a
// long piece is written) gets nothing more written: every later put, copy
// and the end answer the write's failure, and no new file is left.
TEST(Plan, APieceThatGoesOnAfterAFailedPut) {
  TempDir dir;
  const std::string big(100 << 10, 'B');  // three fill the new file's buffer: written while the piece is made
  for (int way = 0; way < 3; ++way) {
    const bool last = way == 1, answers = way == 2;  // the piece last; the piece that says it failed
    SCOPED_TRACE(way);
    Opened f(dir.Write("a", kOld));
    Plan p;
    p.Made(
        4 * big.size(),
        [&big, answers](const Put& put) {
          put(big);
          put(big);
          const bool third = put(big);  // the buffer full: its write fails
          put(big);
          return !third && answers ? false : true;  // else as if nothing had happened
        },
        nullptr, true);
    if (!last) p.Old(0, static_cast<std::int64_t>(kOld.size()));
    testing_support::FaultyFiles files;
    files.before = [&](FileCall call, int) {
      if (call == FileCall::kPwrite) files.Arm({.at = 1, .error = ENOSPC});
    };
    WriteResult r = Apply(f.path, f.file, p);
    files.before = nullptr;
    files.Disarm();
    EXPECT_EQ(r.status, 7);
    EXPECT_EQ(r.reason, "cannot write: No space left on device");
    EXPECT_EQ(files.count(FileCall::kPwrite), 1);
    EXPECT_EQ(ReadFile(f.path), kOld);
    std::vector<std::string> names;
    ASSERT_EQ(os::ReadFolder(dir.path().c_str(), names), 0);
    EXPECT_EQ(names.size(), 1u);
  }
}

// Another program cuts the file short, or it was longer than a write in
// place keeps to put back: what a plan reads of the old file is read now.
TEST(Plan, TheOldFileAsItIsNow) {
  TempDir dir;
  const Plan over = TwoBytesOver();
  {
    Opened f(dir.Write("a", kOld));
    testing_support::FaultyFiles files;
    files.before = [&](FileCall call, int n) {
      if (call == FileCall::kPread && n == 1) {
        ASSERT_EQ(::truncate(f.path.c_str(), 11), 0);
      }
    };
    WriteResult r = Apply(f.path, f.file, over);
    EXPECT_EQ(r.status, 8) << r.reason;
    EXPECT_EQ(ReadFile(f.path), kOld.substr(0, 11));
  }
  // A cut of more than a write in place puts back: nothing read first.
  Opened f(dir.Write("a", kOld));
  ASSERT_EQ(::ftruncate(f.file.fd, 9 << 20), 0);
  ASSERT_EQ(os::Fstat(f.file.fd, f.file.before), 0);
  Plan cut;
  cut.Old(0, 4096, true);
  testing_support::FaultyFiles files;
  WriteResult r = Apply(f.path, f.file, cut);
  EXPECT_EQ(r.status, 0) << r.reason;
  EXPECT_TRUE(r.in_place);
  EXPECT_EQ(files.count(FileCall::kPread), 0);
  EXPECT_EQ(ReadFile(f.path), kOld);
}

}  // namespace
}  // namespace audio
