#include "control/control_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <utility>

#include "macro/engine.h"
#include "text/case.h"
#include "text/routines.h"

namespace control {

namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

template <class Sink>
void ForEachWord(std::string_view line, Sink&& sink) {
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t start, end;
    if (line[pos] == '"') {
      start = pos + 1;
      end = line.find('"', start);
      if (end == std::string_view::npos) end = line.size();
      pos = end;
    } else {
      start = pos;
      end = pos;
      while (end < line.size() && !IsSeparator(line[end])) ++end;
      pos = end;
    }
    if (!sink(line.substr(start, end - start))) return;
    ++pos;
    while (pos < line.size() && IsSeparator(line[pos])) ++pos;
  }
}

// The first three words: all that any kind of line reads.
struct FirstWords {
  std::string_view word[3];
  int count = 0;
};

FirstWords SplitFirstWords(std::string_view line) {
  FirstWords w;
  ForEachWord(line, [&](std::string_view word) {
    w.word[w.count++] = word;
    return w.count < 3;
  });
  return w;
}

// The whole file in one buffer, read in large blocks. Null when the name is
// not a regular file that can be opened: a directory, FIFO or device never
// hangs or floods the load. A read error ends the contents where it struck.
std::optional<std::string> ReadWholeFile(const text::Text& name, std::pair<dev_t, ino_t>& id) {
  if (name.view().find('\0') != std::string_view::npos) return std::nullopt;
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  id = {st.st_dev, st.st_ino};
  std::string contents;
  contents.resize(static_cast<std::size_t>(st.st_size) + 1);  // +1 sees growth without another round
  std::size_t size = 0;
  for (;;) {
    if (size == contents.size()) contents.resize(contents.size() * 2 + 65536);
    ssize_t got = ::read(fd, contents.data() + size, contents.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  contents.resize(size);
  return contents;
}

}  // namespace

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  ForEachWord(line, [&](std::string_view word) {
    words.push_back(word);
    return true;
  });
  return words;
}

LineReader::LineReader(std::string_view contents) : rest_(contents) {
  std::size_t eof = rest_.find('\x1A');
  if (eof != std::string_view::npos) rest_ = rest_.substr(0, eof);
}

bool LineReader::Next(text::Text& line) {
  if (rest_.empty()) return false;
  std::size_t cr = rest_.find('\r');
  std::string_view body = rest_.substr(0, cr);
  line = text::Text::CutFrom(body);
  if (cr == std::string_view::npos) {
    rest_ = {};
  } else {
    rest_.remove_prefix(cr + 1);
    if (!rest_.empty() && rest_.front() == '\n') rest_.remove_prefix(1);
  }
  return true;
}

// One load: the engine, the current section and the chain of files being
// read. The section starts at "default" for every top-level load.
class Loader {
 public:
  explicit Loader(ControlFile& file) : file_(file), section_(text::Text::CutFrom("default")) {}

  bool LoadFile(const text::Text& name) {
    if (!text::PathExists(name)) return false;
    std::pair<dev_t, ino_t> id{};
    std::optional<std::string> contents = ReadWholeFile(name, id);
    if (!contents) return false;
    for (const auto& open : chain_)
      if (open == id) return true;  // already being read: an include cycle
    chain_.push_back(id);
    LoadContents(*contents);
    chain_.pop_back();
    return true;
  }

  void LoadContents(std::string_view contents) {
    LineReader reader(contents);
    text::Text line;
    while (reader.Next(line)) {
      std::string_view stripped = text::StripSpaces(line.view());
      if (stripped.empty() || stripped.front() == ';') continue;
      FirstWords w = SplitFirstWords(stripped);
      // A first word that is empty (a line that starts with a tab, or "")
      // names nothing: such a line is skipped.
      if (w.count == 0 || w.word[0].empty()) continue;
      text::Text first = text::LowerText(w.word[0]);
      if (first == std::string_view("#define")) {
        if (w.count >= 2) engine_.AddMacro(w.word[1], w.count >= 3 ? w.word[2] : std::string_view(), macro::MacroKind::kText);
      } else if (first == std::string_view("#include")) {
        if (w.count >= 2 && chain_.size() < static_cast<std::size_t>(kMaxIncludeDepth))
          LoadFile(text::Text::CutFrom(w.word[1]));
      } else if (first.size() >= 2 && first.view().front() == '[' && first.view().back() == ']') {
        section_ = text::Text::CutFrom(first.view().substr(1, first.size() - 2));
      } else {
        text::Text value = engine_.Process(w.count >= 2 ? w.word[1] : std::string_view());
        file_.AddEntry(section_.view(), first.view(), value.view());
      }
    }
  }

 private:
  ControlFile& file_;
  macro::MacroEngine engine_;
  text::Text section_;
  std::vector<std::pair<dev_t, ino_t>> chain_;
};

ControlFile::ControlFile(const text::Text& name) {
  entries_.reserve(100);
  {
    Loader loader(*this);
    existed_ = loader.LoadFile(name);
  }  // the engine, and every macro the file defined, ends with the load
  BuildIndex();
}

ControlFile ControlFile::FromContents(std::string_view contents) {
  ControlFile file;
  {
    Loader loader(file);
    loader.LoadContents(contents);
  }
  file.existed_ = true;
  file.BuildIndex();
  return file;
}

void ControlFile::AddEntry(std::string_view section, std::string_view key, std::string_view value) {
  auto it = section_ids_.try_emplace(std::string(section), static_cast<std::uint32_t>(section_ids_.size())).first;
  Entry e{};
  e.section = it->second;
  e.key_offset = static_cast<std::uint32_t>(pool_.size());
  e.key_size = static_cast<std::uint8_t>(key.size());
  pool_.insert(pool_.end(), key.begin(), key.end());
  e.value_offset = static_cast<std::uint32_t>(pool_.size());
  e.value_size = static_cast<std::uint8_t>(value.size());
  pool_.insert(pool_.end(), value.begin(), value.end());
  entries_.push_back(e);
}

std::uint32_t ControlFile::Hash(std::uint32_t section, std::string_view key) {
  std::uint64_t h = 14695981039346656037ull ^ section;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void ControlFile::BuildIndex() {
  std::size_t capacity = 16;
  while (capacity < entries_.size() * 2) capacity *= 2;
  index_.assign(capacity, Slot{});
  std::vector<std::uint32_t> last(entries_.size(), kNone);  // the chain's tail, by first entry
  const std::size_t mask = capacity - 1;
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    std::uint32_t h = Hash(e.section, Key(e));
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& slot = index_[at];
      if (slot.entry == kNone) {
        slot = {h, i};
        last[i] = i;
        break;
      }
      const Entry& first = entries_[slot.entry];
      if (slot.hash == h && first.section == e.section && Key(first) == Key(e)) {
        entries_[last[slot.entry]].next_same = i;
        last[slot.entry] = i;
        break;
      }
    }
  }
}

const ControlFile::Entry* ControlFile::Find(std::string_view section, std::string_view key, int occurrence) const {
  if (occurrence <= 0 || entries_.empty()) return nullptr;
  text::Text lower_section = text::LowerText(section);
  text::Text lower_key = text::LowerText(key);
  auto s = section_ids_.find(std::string(lower_section.view()));
  if (s == section_ids_.end()) return nullptr;
  std::uint32_t h = Hash(s->second, lower_key.view());
  const std::size_t mask = index_.size() - 1;
  std::uint32_t i = kNone;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const Slot& slot = index_[at];
    if (slot.entry == kNone) return nullptr;
    const Entry& first = entries_[slot.entry];
    if (slot.hash == h && first.section == s->second && Key(first) == lower_key.view()) {
      i = slot.entry;
      break;
    }
  }
  while (--occurrence > 0 && i != kNone) i = entries_[i].next_same;
  return i == kNone ? nullptr : &entries_[i];
}

text::Text ControlFile::GetMValue(std::string_view section, std::string_view key, int occurrence) const {
  const Entry* e = Find(section, key, occurrence);
  if (e == nullptr) return {};
  return text::Text::CutFrom(Value(*e));
}

bool ControlFile::ExistMKey(std::string_view section, std::string_view key, int occurrence) const {
  return Find(section, key, occurrence) != nullptr;
}

}  // namespace control
