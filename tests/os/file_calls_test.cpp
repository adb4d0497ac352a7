// The helpers around the file calls: what they retry and what they report,
// the extended-attribute ones above all (a rewrite carries them over).
#include "os/file_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace {

using testing_support::FaultyFiles;
using testing_support::TempDir;

struct Attributes {
  TempDir dir;
  std::string path = dir.Write("a.mp3", "bytes");
  int fd = -1;
  Attributes() {
    ::setxattr(path.c_str(), "user.one", "1", 1, 0);
    ::setxattr(path.c_str(), "user.two", "22", 2, 0);
    fd = ::open(path.c_str(), O_RDONLY);
  }
  ~Attributes() { ::close(fd); }
};

TEST(FileCalls, ListingAttributesRetriesAndReports) {
  Attributes a;
  const struct {
    int at, error;
    bool ok;
    std::size_t names;
  } rows[] = {
      {0, 0, true, 2},           // no fault
      {1, EINTR, true, 2},       // asking the size, interrupted: asked again
      {2, EINTR, true, 2},       // reading the list, interrupted
      {2, ERANGE, true, 2},      // the list grew between the two calls
      {1, ENOTSUP, true, 0},     // a file system without attributes: none
      {1, EIO, false, 0},
      {2, EIO, false, 0},
  };
  for (const auto& r : rows) {
    FaultyFiles files;
    files.Arm({r.at, r.error});
    std::vector<std::string> names;
    EXPECT_EQ(os::ListXattrs(a.fd, names), r.ok) << r.at << " " << r.error;
    if (r.ok) {
      EXPECT_EQ(names.size(), r.names) << r.at << " " << r.error;
    }
  }
}

TEST(FileCalls, ReadingAndSettingAnAttribute) {
  Attributes a;
  const struct {
    int at, error;
    bool ok;
  } rows[] = {{0, 0, true}, {1, EINTR, true}, {2, EINTR, true}, {2, ERANGE, true}, {1, EIO, false}, {2, EIO, false}};
  for (const auto& r : rows) {
    FaultyFiles files;
    files.Arm({r.at, r.error});
    std::string value;
    EXPECT_EQ(os::GetXattr(a.fd, "user.two", value), r.ok) << r.at << " " << r.error;
    if (r.ok) {
      EXPECT_EQ(value, "22");
    }
  }
  std::string empty;
  ::setxattr(a.path.c_str(), "user.empty", "", 0, 0);
  EXPECT_TRUE(os::GetXattr(a.fd, "user.empty", empty));
  EXPECT_EQ(empty, "");
  int w = ::open(a.path.c_str(), O_RDWR);
  {
    FaultyFiles files;
    files.Arm({1, EINTR});
    EXPECT_EQ(os::SetXattr(w, "user.three", "333"), 0);
  }
  std::string three;
  EXPECT_TRUE(os::GetXattr(w, "user.three", three));
  EXPECT_EQ(three, "333");
  ::close(w);
}

}  // namespace

// Writers of one file at once each get a name of their own: the numbers 1
// to 4 first, then random ones. What they leave is found under the four
// numbers alone, without listing the folder: those go once their writers
// are gone, the others stay with the writer that made them.
TEST(FileCalls, NewFilesBesideATarget) {
  testing_support::TempDir dir;
  const std::string target = dir.Write("song.mp3", "x");
  struct Made {
    std::string temp;
    int fd, lock;
  };
  std::vector<Made> made(6);
  for (Made& m : made) {
    m.fd = os::CreateBeside(target, 0600, m.temp, m.lock);
    ASSERT_GE(m.fd, 0);
    ASSERT_EQ(::write(m.fd, "half", 4), 4);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(made[static_cast<std::size_t>(i)].temp, dir.path() + "/.song.mp3.snt-" + std::to_string(i + 1));
  EXPECT_NE(made[4].temp, made[5].temp);
  for (std::size_t i = 4; i < 6; ++i) EXPECT_EQ(made[i].temp.rfind(dir.path() + "/.song.mp3.snt-", 0), 0u);
  // All alive: nothing goes.
  EXPECT_EQ(os::RemoveDeadTemps(target), 0);
  // Writers 2 and 5 die: their locks go with their descriptors.
  for (std::size_t i : {std::size_t{1}, std::size_t{4}}) {
    ::close(made[i].fd);
    ::close(made[i].lock);
  }
  EXPECT_EQ(os::RemoveDeadTemps(target), 1);
  EXPECT_NE(::access(made[1].temp.c_str(), F_OK), 0);
  EXPECT_EQ(::access(made[4].temp.c_str(), F_OK), 0);
  // The next writer takes the number the dead one left.
  Made next;
  next.fd = os::CreateBeside(target, 0600, next.temp, next.lock);
  EXPECT_EQ(next.temp, made[1].temp);
  for (const Made& m : made) {
    ::close(m.fd);
    ::close(m.lock);
  }
  ::close(next.fd);
  ::close(next.lock);
}
