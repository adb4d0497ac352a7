// The reads every container's reader goes through: the file's start read
// once, later reads kept and not read again, nothing outside the file, and
// another program's change told by size, modification time or change time.
#include "audio/core/random_access.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using testing_support::FileCall;
using testing_support::TempDir;

const std::string kBytes = [] {
  std::string s(200 * 1024, '\0');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>(i * 7 % 251);
  return s;
}();

TEST(RandomAccess, ReadsInsideTheFileOnlyAndEachByteOnce) {
  TempDir dir;
  const std::string path = dir.Write("a", kBytes);
  RandomAccessFile file(path);
  ASSERT_EQ(file.status(), RandomAccessFile::Status::kOk);
  // Nothing asked, nothing before or past the file: no read at all.
  EXPECT_TRUE(file.Read(0, 0).empty());
  EXPECT_TRUE(file.Read(-1, 10).empty());
  EXPECT_TRUE(file.Read(static_cast<std::int64_t>(kBytes.size()), 10).empty());
  EXPECT_EQ(file.reads(), 0);
  // The start, then a stretch past it, then one across both: the last is
  // put together from what is at hand and reads only what lies between.
  EXPECT_EQ(file.Read(10, 100), kBytes.substr(10, 100));
  EXPECT_EQ(file.Read(100000, 5000), kBytes.substr(100000, 5000));
  EXPECT_EQ(file.reads(), 2);
  EXPECT_EQ(file.Read(1000, 120000), kBytes.substr(1000, 120000));
  EXPECT_EQ(file.reads(), 4);  // before the second stretch, and after it
  EXPECT_EQ(file.Read(100500, 100), kBytes.substr(100500, 100));
  EXPECT_EQ(file.Read(150000, 100000), kBytes.substr(150000));  // cut at the end
  const int reads = file.reads();
  EXPECT_EQ(file.Read(150000, 10), kBytes.substr(150000, 10));
  EXPECT_EQ(file.reads(), reads);
  // Each byte read once; what no read asked for (121,000 to 150,000) never.
  EXPECT_EQ(file.bytes_read(), 121000 + static_cast<std::int64_t>(kBytes.size()) - 150000);
}

TEST(RandomAccess, AFirstReadPastTheUsualStart) {
  TempDir dir;
  const std::string path = dir.Write("a", kBytes);
  for (int round = 0; round < 3; ++round) {  // a large start, then the usual one twice (its buffer used again)
    RandomAccessFile file(path);
    const std::size_t n = round == 0 ? 100000 : 10;
    EXPECT_EQ(file.Read(5, n), kBytes.substr(5, n));
    EXPECT_EQ(file.Read(20000, 10), kBytes.substr(20000, 10));
    EXPECT_EQ(file.reads(), round == 0 ? 1 : 2);
  }
  // Two files open at once, each with its own start.
  RandomAccessFile outer(path);
  {
    RandomAccessFile inner(path);
    EXPECT_EQ(inner.Read(0, 60000), kBytes.substr(0, 60000));
    EXPECT_EQ(outer.Read(3, 10), kBytes.substr(3, 10));
  }
  EXPECT_EQ(outer.Read(16000, 300), kBytes.substr(16000, 300));
  // A first read that starts past the usual start takes the start too.
  RandomAccessFile late(path);
  EXPECT_EQ(late.Read(100000, 10), kBytes.substr(100000, 10));
  EXPECT_EQ(late.Read(0, 10), kBytes.substr(0, 10));
  EXPECT_EQ(late.reads(), 2);
  // Nothing from a file that could not be opened.
  RandomAccessFile none(dir.path() + "/none");
  EXPECT_TRUE(none.Read(0, 10).empty());
}

TEST(RandomAccess, ChangesOfAnotherProgramAreSeen) {
  TempDir dir;
  const std::string path = dir.Write("a", "some bytes");
  struct Case {
    const char* what;
    std::function<void()> change;
    bool moved;
  };
  const Case cases[] = {
      {"nothing", [] {}, false},
      {"its length", [&] { dir.Write("a", "some bytes and more"); }, true},
      {"its bytes, the length kept", [&] { dir.Write("a", "other byte"); }, true},
      // The modification time set back as `touch -r` does: the change time
      // cannot be.
      {"its bytes, the modification time set back", [&] {
         struct stat st;
         ASSERT_EQ(::stat(path.c_str(), &st), 0);
         dir.Write("a", "other byte");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }, true},
      {"its permissions", [&] { ASSERT_EQ(::chmod(path.c_str(), 0600), 0); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("a", "some bytes");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    RandomAccessFile file(path);
    ::usleep(10000);  // a change time that can differ on a coarse clock
    c.change();
    EXPECT_EQ(file.Moved(), c.moved);
  }
  // A file that could not be opened, or measured again, counts as moved.
  EXPECT_TRUE(RandomAccessFile(dir.path() + "/none").Moved());
  RandomAccessFile file(path);
  testing_support::FaultyFiles files;
  files.Arm({.at = 1, .error = EIO});
  EXPECT_TRUE(file.Moved());
  files.Disarm();
  EXPECT_EQ(files.struck(), FileCall::kFstat);
}

}  // namespace
}  // namespace audio
