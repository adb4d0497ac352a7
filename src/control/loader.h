// One load of a control file: the macro engine, the current section and the
// chain of files being read. Every top-level load starts in "default".
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "macro/engine.h"
#include "text/text.h"

namespace control {

class ControlFile;

// An #include chain stops at a file already being read, and at this depth.
inline constexpr int kMaxIncludeDepth = 32;

class Loader {
 public:
  explicit Loader(ControlFile& file);
  // Whether the file existed; its entries are added to the ControlFile.
  bool LoadFile(const std::string& name);
  // Whether a file of the load, or one it includes, exists but could not
  // be read whole: what was added is then only part of the settings.
  bool failed() const { return failed_; }

 private:
  void Line(std::string_view line);
  // Where an #include name is read from: as given when it exists from the
  // current directory (or is absolute), else beside the including file.
  std::string IncludePath(std::string_view name);

  ControlFile& file_;
  macro::MacroEngine engine_;
  text::Text section_;
  struct Open {
    std::pair<dev_t, ino_t> id;
    std::string path;
  };
  std::vector<Open> chain_;
  bool full_ = false;  // the file holds all the entries it can; the rest is refused
  bool failed_ = false;
};

}  // namespace control
