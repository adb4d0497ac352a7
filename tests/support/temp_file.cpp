/*
 * Creates scratch files and folders with unique names under SONOTAG_TEST_TMP, or in the system's
 * temporary folder when that is unset or empty, and removes them in the destructors. mkstemps and
 * mkdtemp replace the X's in place, which is why the pattern string afterwards serves as the path.
 */
#include "support/temp_file.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {
std::string Base() {
  const char* dir = std::getenv("SONOTAG_TEST_TMP");
  return dir != nullptr && *dir != '\0' ? dir : std::filesystem::temp_directory_path().string();
}
}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TempFile::TempFile(std::string_view contents, std::string_view suffix) {
  std::string pattern = Base() + "/sntXXXXXX" + std::string(suffix);
  // The suffix length tells mkstemps where the X's end: 4 for ".bin".
  int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, contents.data(), contents.size());
    (void)ignored;
    ::close(fd);
  }
  path_ = pattern;
}

TempFile::~TempFile() { ::unlink(path_.c_str()); }

std::string TempFile::Read() const { return ReadFile(path_); }

TempDir::TempDir() {
  std::string pattern = Base() + "/sntdirXXXXXX";
  path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : Base();
}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/sntdirXXXXXX";
  path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : Base();
}

TempDir::~TempDir() {
  // With an error_code remove_all does not throw on a file-system error, which in a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(std::string_view name, std::string_view contents) const {
  std::string path = path_ + "/" + std::string(name);
  std::error_code ignored;
  // Lets a name contain folders: "a/b.txt" makes "a" first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << contents;
  return path;
}

}  // namespace testing_support
