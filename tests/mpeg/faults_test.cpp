// The file changing under an open TagFile, and files that refuse writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "mpeg/fixtures.h"
#include "mpeg/tag_file.h"
#include "support/child_process.h"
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
  TempDir dir("/tmp");
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  std::string bytes = mpeg_fixtures::Audio(1000);
  std::string path = dir.Write("a.mp3", bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // As an unprivileged user: root may write any file.
  int status = testing_support::RunInChild({.unprivileged = true}, [&] {
    int probe = ::open(path.c_str(), O_RDONLY);
    if (probe < 0) return 124;  // not even readable: the test proves nothing
    ::close(probe);
    auto file = Open(path, 2);
    file->ReadTag();
    if (file->tag().header.size != -1) return 1;  // the open failed: a failed stream
    file->WriteTag();
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(path), bytes);
}

// A write that passes the file-size limit part-way leaves the file as it
// was, whether it goes through the stream or through a tag write.
TEST(Faults, FileSizeLimitPartWayThroughAWrite) {
  const struct {
    const char* what;
    rlim_t limit;
    std::function<bool(const std::string&)> write;  // true when the write reported failure
  } rows[] = {
      {"stream append", 1064,
       [](const std::string& path) {
         FileStream s(text::Text::CutFrom(path), OpenMode::kReadWrite);
         s.Seek(1000);
         std::string block(128, 'T');
         return !s.Write(block.data(), block.size()) && s.failed();
       }},
      {"tag append", 1100,
       [](const std::string& path) {
         auto file = Open(path, 2);
         file->ReadTag();
         file->tag().fields.title = text::Text::CutFrom("Never written");
         file->WriteTag();
         return !file->IsThereATag() && file->tag().header.size == 1000;  // failed for good
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    std::string bytes = mpeg_fixtures::Audio(1000);
    std::string path = dir.Write("a.mp3", bytes);
    EXPECT_EQ(testing_support::RunInChild({.file_size_limit = r.limit}, [&] { return r.write(path) ? 0 : 1; }), 0);
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

// Another program appends to the file between the tag writer's measuring
// and its write: nothing of ours is written, nothing of theirs is cut.
class GrowsBeforeTheWrite final : public Stream {
 public:
  explicit GrowsBeforeTheWrite(std::string bytes) : bytes_(std::move(bytes)) {}
  const std::string& bytes() const { return bytes_; }

 protected:
  std::int64_t DoSize() override {
    if (++sizes_ == 2) bytes_ += "their audio";
    return static_cast<std::int64_t>(bytes_.size());
  }
  std::int64_t DoReadAt(std::int64_t offset, void* buf, std::size_t n) override {
    if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
    std::size_t got = std::min(n, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(buf, bytes_.data() + offset, got);
    return static_cast<std::int64_t>(got);
  }
  std::int64_t DoWriteAt(std::int64_t, const void*, std::size_t n) override {
    wrote_ = true;
    return static_cast<std::int64_t>(n);
  }
  bool DoTruncate(std::int64_t) override { return false; }

 public:
  bool wrote_ = false;

 private:
  std::string bytes_;
  int sizes_ = 0;
};

TEST(Faults, FileGrownBetweenMeasureAndAppend) {
  auto stream = std::make_unique<GrowsBeforeTheWrite>(mpeg_fixtures::Audio(1000));
  GrowsBeforeTheWrite& s = *stream;
  TagFile file(std::move(stream));
  file.WriteTag();
  EXPECT_FALSE(s.wrote_);
  EXPECT_EQ(s.bytes(), mpeg_fixtures::Audio(1000) + "their audio");
}

}  // namespace
}  // namespace mpeg
