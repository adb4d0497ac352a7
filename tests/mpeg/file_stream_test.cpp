/*
 * Checks the contract that memory and file streams share: a read gives all the bytes asked for or
 * fails, and one failure puts the stream out of use for good. The file cases add what may be
 * opened at all, namely existing regular files, and that a refused operation leaves the disk
 * unchanged. One case derives its own stream to force a read error that an ordinary file would not
 * give.
 */
#include "mpeg/file_stream.h"
#include "mpeg/memory_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "support/temp_file.h"

namespace mpeg {
namespace {

using testing_support::TempDir;
using testing_support::TempFile;

text::Text Name(const std::string& s) { return text::Text::CutFrom(s); }

TEST(MemoryStream, WholeOrNothingReads) {
  MemoryStream s("abcdef");
  char buf[4];
  // A negative position is taken as 0 and does not fail the stream.
  s.Seek(-5);
  EXPECT_EQ(s.Tell(), 0);
  ASSERT_TRUE(s.Read(buf, 4));
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(s.Tell(), 4);
  EXPECT_FALSE(s.Read(buf, 4));  // only two bytes left
  // The two bytes that were left are not handed over: a failed read fills the whole buffer with
  // zeros, so callers never see part of a result.
  EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
  EXPECT_TRUE(s.failed());
}

TEST(MemoryStream, FailedStateLastsAndQueriesGiveMinusOne) {
  MemoryStream s("abc");
  char buf[8];
  EXPECT_FALSE(s.Read(buf, 8));
  EXPECT_EQ(s.Tell(), -1);
  EXPECT_EQ(s.Size(), -1);
  // Seeking does not clear the failure. Even a one-byte read that would fit is refused, and the
  // write below must leave the bytes alone.
  s.Seek(0);
  EXPECT_FALSE(s.Read(buf, 1));
  EXPECT_EQ(buf[0], '\0');
  EXPECT_FALSE(s.Write("x", 1));
  EXPECT_EQ(s.bytes(), "abc");
}

TEST(MemoryStream, WritesExtend) {
  MemoryStream s("abc");
  s.Seek(3);
  ASSERT_TRUE(s.Write("de", 2));
  EXPECT_EQ(s.bytes(), "abcde");
  EXPECT_EQ(s.Size(), 5);
  EXPECT_EQ(s.Tell(), 5);
}

TEST(FileStream, ReadErrorInAReadUpToFailsTheStream) {
  // A descriptor open for writing only: every read of it fails with EBADF.
  TempFile f("0123456789");
  struct WriteOnly final : Stream {
    int fd;
    explicit WriteOnly(const std::string& path) : fd(::open(path.c_str(), O_WRONLY)) {}
    ~WriteOnly() override { ::close(fd); }
    // Claims ten bytes, so the read at 0 lies within the size and its failure cannot pass for the
    // end of the data.
    std::int64_t DoSize() override { return 10; }
    std::int64_t DoReadAt(std::int64_t offset, void* buf, std::size_t n) override {
      return ::pread(fd, buf, n, static_cast<off_t>(offset));
    }
    std::int64_t DoWriteAt(std::int64_t, const void*, std::size_t) override { return -1; }
    bool DoTruncate(std::int64_t) override { return false; }
  } s(f.path());
  char buf[8];
  // A count of 0 alone would look like the end of the file; only the failed state tells the two
  // apart.
  EXPECT_EQ(s.ReadUpTo(0, buf, sizeof buf), 0u);
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(s.Size(), -1);
}

TEST(FileStream, MissingFileIsAFailedStream) {
  TempFile f("0123456789");
  // A zero byte inside the name must not open the file the bytes before it name.
  for (const std::string& name : {std::string("/no/such/file.mp3"), f.path() + std::string("\0x", 2)}) {
    FileStream s(Name(name), OpenMode::kReadOnly);
    EXPECT_TRUE(s.failed());
    EXPECT_EQ(s.Size(), -1);
  }
}

TEST(FileStream, OnlyRegularFilesOpen) {
  TempDir dir;
  std::string fifo = dir.path() + "/fifo";
  // Opening a FIFO normally waits for the other end, so a stream that opened it in the plain way
  // would hang this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each of these would hang, drain or refuse a blocking reader.
  for (const std::string& name : {dir.path(), fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    FileStream read_only(Name(name), OpenMode::kReadOnly);
    EXPECT_TRUE(read_only.failed());
    FileStream read_write(Name(name), OpenMode::kReadWrite);
    EXPECT_TRUE(read_write.failed());
  }
}

TEST(FileStream, NeverCreatesAFile) {
  TempDir dir;
  std::string name = dir.path() + "/new.mp3";
  FileStream s(Name(name), OpenMode::kReadWrite);
  EXPECT_TRUE(s.failed());
  // Looks at the disk as well, since a failed stream alone would not show that no file was made.
  EXPECT_NE(::access(name.c_str(), F_OK), 0);
}

TEST(FileStream, ReadOnlyWriteChangesNothing) {
  TempFile f("0123456789");
  FileStream s(Name(f.path()), OpenMode::kReadOnly);
  ASSERT_FALSE(s.failed());
  // Moves to the end, where a permitted write would append. The file is then read back through its
  // own helper, not through the failed stream.
  s.Seek(10);
  EXPECT_FALSE(s.Write("TAG", 3));
  EXPECT_TRUE(s.failed());
  EXPECT_EQ(f.Read(), "0123456789");
}

TEST(FileStream, DescriptorIsNotInherited) {
  TempFile f("abc");
  // Learns which descriptor number is the lowest free one. Nothing between the close and the
  // stream's open may take a descriptor, or the flags read below would belong to something else.
  int before = ::open("/dev/null", O_RDONLY);
  ::close(before);
  FileStream s(Name(f.path()), OpenMode::kReadOnly);
  ASSERT_FALSE(s.failed());
  // The stream took the lowest free descriptor, which `before` just freed.
  int flags = ::fcntl(before, F_GETFD);
  // Shows that the number is in use again; a closed descriptor would give -1, which has every bit
  // set and would pass the flag test.
  ASSERT_GE(flags, 0);
  EXPECT_TRUE(flags & FD_CLOEXEC);
}

}  // namespace
}  // namespace mpeg
