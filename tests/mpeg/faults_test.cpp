// The file changing under an open TagFile, and files that refuse writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mpeg/fixtures.h"
#include "mpeg/tag_file.h"
#include "support/temp_file.h"

namespace mpeg {
namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

std::unique_ptr<TagFile> Open(const std::string& path, int mode) {
  return TagFile::Create(text::Text::CutFrom(path), static_cast<std::uint8_t>(mode));
}

TEST(Faults, FileTruncatedBetweenReadAndWrite) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", mpeg_fixtures::Audio(1000) + mpeg_fixtures::TagBlock("T"));
  auto file = Open(path, 2);
  file->ReadTag();
  ASSERT_EQ(::truncate(path.c_str(), 500), 0);  // the tag is gone now
  file->WriteTag();
  std::string after = ReadFile(path);
  ASSERT_EQ(after.size(), 628u);  // appended to what is there, nothing overwritten
  EXPECT_EQ(after.substr(0, 500), mpeg_fixtures::Audio(1000).substr(0, 500));
  EXPECT_EQ(after.substr(500, 4), std::string("TAGT", 4));
}

TEST(Faults, FileGrownBetweenReadAndWrite) {
  TempDir dir;
  std::string audio = mpeg_fixtures::Audio(1000);
  std::string path = dir.Write("a.mp3", audio + mpeg_fixtures::TagBlock("T"));
  auto file = Open(path, 2);
  file->ReadTag();
  std::string grown = audio + mpeg_fixtures::TagBlock("T") + std::string(300, 'z');
  dir.Write("a.mp3", grown);  // someone appended audio behind the old tag
  file->WriteTag();
  std::string after = ReadFile(path);
  ASSERT_EQ(after.size(), grown.size() + 128);
  EXPECT_EQ(after.substr(0, grown.size()), grown);  // the old bytes stay; a new block is added
}

TEST(Faults, FileDeletedBetweenReadAndWrite) {
  TempDir dir;
  std::string path = dir.Write("a.mp3", mpeg_fixtures::Audio(1000));
  auto file = Open(path, 2);
  file->ReadTag();
  ASSERT_EQ(::unlink(path.c_str()), 0);
  file->WriteTag();  // writes into the unlinked file; the name stays gone
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(Faults, ReadOnlyFileOpenedForWriting) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  std::string bytes = mpeg_fixtures::Audio(1000);
  std::string path = dir.Write("a.mp3", bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  auto file = Open(path, 2);
  file->ReadTag();
  EXPECT_EQ(file->tag().header.size, -1);
  file->WriteTag();
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
}  // namespace mpeg

namespace mpeg {
namespace {

TEST(Faults, WriteTagUnderAFileSizeLimitLeavesTheFileAsItWas) {
  TempDir dir;
  std::string bytes = mpeg_fixtures::Audio(1000);
  std::string path = dir.Write("a.mp3", bytes);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1100, 1100};  // room for part of the block only
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto file = Open(path, 2);
    file->ReadTag();
    file->tag().fields.title = text::Text::CutFrom("Never written");
    file->WriteTag();
    ::_exit(file->IsThereATag() ? 1 : 0);  // the stream failed for good
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(path), bytes);
}

}  // namespace
}  // namespace mpeg
