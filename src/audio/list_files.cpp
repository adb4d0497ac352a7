#include "audio/list_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "os/file_calls.h"

namespace audio {

namespace {

// A tree deeper than this is not a music collection: reported, not walked.
constexpr int kMaxDepth = 64;

constexpr std::string_view kAudio[] = {"mp3", "mp2", "flac", "ogg", "oga", "opus", "m4a", "m4b", "mp4",
                                       "aac", "wav", "aif", "aiff", "wma", "ape", "wv", "mpc"};

std::string Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};  // hidden names (a dot first) are not asked about
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

class Walker {
 public:
  explicit Walker(std::size_t max_files) : max_files_(max_files) {}
  FoundFiles out;

  void Argument(std::string_view given) {
    std::string path(given);
    // "music/" and "music" are the same folder; "/" stays.
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat st {};
    if (path.empty() || os::Stat(path.c_str(), st) != 0) {
      Problem(std::string(given), path.empty() ? ENOENT : errno);
      return;
    }
    if (S_ISREG(st.st_mode)) {
      Add(path);
    } else if (S_ISDIR(st.st_mode)) {
      if (Visit(st, path)) Folder(path, 0);
    } else {
      out.problems.push_back(std::string(given) + ": not a regular file or a folder");
    }
  }

 private:
  const std::size_t max_files_;
  std::map<std::pair<dev_t, ino_t>, std::string> seen_;  // each folder walked, by the path it was reached by
  bool full_ = false;

  void Problem(const std::string& path, int error) {
    if (error == ENOENT) out.problems.push_back(path + ": not found");
    else out.problems.push_back(path + ": " + std::strerror(error));
  }

  // Whether the folder is new; else *first is the path it was walked as.
  bool Visit(const struct stat& st, const std::string& path, std::string* first = nullptr) {
    auto [at, added] = seen_.try_emplace({st.st_dev, st.st_ino}, path);
    if (!added && first != nullptr) *first = at->second;
    return added;
  }

  void Add(const std::string& path) {
    if (out.files.size() >= max_files_) {
      if (!full_) out.problems.push_back(path + ": more than " + std::to_string(max_files_) + " files; the rest not listed");
      full_ = true;
      return;
    }
    out.files.push_back(path);
  }

  void Folder(const std::string& path, int depth) {
    if (depth >= kMaxDepth) {
      out.problems.push_back(path + ": more than " + std::to_string(kMaxDepth) + " folders deep; not walked");
      return;
    }
    std::vector<std::string> names;
    // A folder that fails part-way is listed as far as it was read.
    if (os::ReadFolder(path.c_str(), names) != 0) {
      Problem(path, errno);
      if (names.empty()) return;
    }
    std::erase_if(names, [](const std::string& name) { return name[0] == '.'; });  // hidden files
    std::sort(names.begin(), names.end());
    const std::string prefix = path == "/" ? path : path + "/";
    // The folder's files first, then its folders: an album's files stay
    // together, before those of its "CD2" or "Scans".
    std::vector<std::string> folders;
    for (const std::string& name : names) {
      const std::string entry = prefix + name;
      const std::string ext = Extension(name);
      const bool audio = std::find(std::begin(kAudio), std::end(kAudio), ext) != std::end(kAudio);
      struct stat st {};
      if (os::Stat(entry.c_str(), st) != 0) {
        // A link to nothing is worth a word only where it would be audio
        // or a folder; other files a folder holds are none of ours.
        if (audio || ext.empty()) Problem(entry, errno);
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        // A link back up, or a folder a link beside it reached first.
        std::string first;
        if (Visit(st, entry, &first)) folders.push_back(entry);
        else out.problems.push_back(entry + ": a folder already listed as " + first + "; not walked again");
      } else if (S_ISREG(st.st_mode) && audio) {
        Add(entry);
      }
    }
    for (const std::string& folder : folders) Folder(folder, depth + 1);
  }
};

}  // namespace

FoundFiles ListAudioFiles(std::span<const std::string_view> paths, std::size_t max_files) {
  Walker w(max_files);
  for (std::string_view p : paths) w.Argument(p);
  return std::move(w.out);
}

}  // namespace audio
