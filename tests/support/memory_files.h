// Files held in memory behind the table of file calls: while an object
// lives, every file call of the library works on its files instead of the
// disk's. One folder, "/mem", holds them. Fast enough for a fuzzer to write
// thousands of files a second, and exact where the library looks: every call
// behaves as the system call it stands for does for a regular file (sizes,
// inode numbers, link counts, modification times that change with every
// write, extended attributes), and blocks shared between files as btrfs
// shares them (whole 4 KiB blocks only).
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class MemoryFiles {
 public:
  static constexpr const char* kFolder = "/mem";
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // "/mem/NAME" holds `bytes` (a new file, or the old one overwritten).
  std::string Write(const std::string& name, std::string_view bytes);
  // The bytes of "/mem/NAME", or nothing (with `exists` false).
  std::string Read(const std::string& name, bool* exists = nullptr) const;
  // How many names the folder holds.
  std::size_t count() const;
  // Descriptors open now.
  std::size_t open_descriptors() const;
  // Stretches shared between files (FICLONERANGE) so far.
  int shared() const;
};

}  // namespace testing_support
