// Sectioned key/value control files: comment lines, #define and #include
// lines, and values expanded by a macro engine of the file's own while it
// loads. A ControlFile is loaded once, when it is made, and then answers
// lookups by section, key and occurrence.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text.h"

namespace control {

// The words of a line: separated by spaces and tabs, a double quote
// starts a word that runs to the next double quote. Empty words are kept.
std::vector<std::string_view> SplitWords(std::string_view line);

// Splits file contents into lines: a CR ends a line (with an LF right after
// it), an LF alone is an ordinary byte, 0x1A ends the file, and each line
// keeps its first 255 bytes.
class LineReader {
 public:
  explicit LineReader(std::string_view contents);
  bool Next(text::Text& line);

 private:
  std::string_view rest_;
};

// An #include chain stops at a file already being read, and at this depth.
inline constexpr int kMaxIncludeDepth = 32;

class ControlFile {
 public:
  // Loads `name` and everything it includes. A missing file, or one that
  // cannot be read as a regular file, gives an empty ControlFile whose
  // Existed() is false.
  explicit ControlFile(const text::Text& name);
  // Loads from text in memory, as if a file held it (includes still name files).
  static ControlFile FromContents(std::string_view contents);
  virtual ~ControlFile() = default;
  ControlFile(ControlFile&&) = default;

  bool Existed() const { return existed_; }
  // The value of the occurrence-th entry (from 1, in file order) with this
  // section and key, compared without case; empty text when there is none.
  text::Text GetMValue(std::string_view section, std::string_view key, int occurrence) const;
  bool ExistMKey(std::string_view section, std::string_view key, int occurrence) const;
  text::Text GetValue(std::string_view section, std::string_view key) const {
    return GetMValue(section, key, 1);
  }
  bool ExistKey(std::string_view section, std::string_view key) const { return ExistMKey(section, key, 1); }
  std::size_t EntryCount() const { return entries_.size(); }

 private:
  friend class Loader;
  struct Entry {
    std::uint32_t section;
    std::uint32_t key_offset;
    std::uint32_t value_offset;
    std::uint8_t key_size;
    std::uint8_t value_size;
    std::uint32_t next_same = kNone;  // the next entry of the same section and key
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // Open addressing over entry numbers: one probe usually lands on the
  // first entry of a section and key, whatever the size of the file.
  struct Slot {
    std::uint32_t hash;
    std::uint32_t entry = kNone;
  };
  static std::uint32_t Hash(std::uint32_t section, std::string_view key);

  ControlFile() = default;
  void AddEntry(std::string_view section, std::string_view key, std::string_view value);
  void BuildIndex();
  const Entry* Find(std::string_view section, std::string_view key, int occurrence) const;
  std::string_view Key(const Entry& e) const { return {pool_.data() + e.key_offset, e.key_size}; }
  std::string_view Value(const Entry& e) const { return {pool_.data() + e.value_offset, e.value_size}; }

  bool existed_ = false;
  // Every key and value, back to back. A vector, so that moving the
  // ControlFile keeps the index's views valid.
  std::vector<char> pool_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::uint32_t> section_ids_;  // numbered in order of appearance
  std::vector<Slot> index_;  // to the first entry of each section and key
};

}  // namespace control
