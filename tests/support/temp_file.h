// Scratch files for tests that need the real file system.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// A file holding `contents`, removed when the object dies.
class TempFile {
 public:
  explicit TempFile(std::string_view contents, std::string_view suffix = ".bin");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string Read() const;

 private:
  std::string path_;
};

// A fresh folder for a test, removed with everything in it when the object dies.
class TempDir {
 public:
  TempDir();
  // In `base` instead of the usual scratch folder: /tmp, for a folder that an
  // unprivileged user can reach wherever the build lives.
  explicit TempDir(const std::string& base);
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string Write(std::string_view name, std::string_view contents) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

}  // namespace testing_support
