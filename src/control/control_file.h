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

#include "control/entry_index.h"
#include "text/text.h"

namespace control {

class ControlFile {
 public:
  // Loads `name` and everything it includes. A missing file, or one that
  // cannot be read as a regular file, gives an empty ControlFile whose
  // Existed() is false.
  explicit ControlFile(const std::string& name);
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

 private:
  friend class Loader;
  struct Entry {
    std::uint64_t offset;  // of the key in the pool; the value follows it
    std::uint32_t section;
    std::uint32_t next_same = kNoEntry;  // the next entry of the same section and key
    std::uint8_t key_size;
    std::uint8_t value_size;
  };

  // Adds one entry; false when the file holds as many as entry numbers can
  // name, and the entry is refused.
  bool AddEntry(std::string_view section, std::string_view key, std::string_view value);
  void BuildIndex();
  const Entry* Find(std::string_view section, std::string_view key, int occurrence) const;
  std::string_view Key(const Entry& e) const { return {pool_.data() + e.offset, e.key_size}; }
  std::string_view Value(const Entry& e) const { return {pool_.data() + e.offset + e.key_size, e.value_size}; }

  bool existed_ = false;
  // Every key and value, back to back. A vector, so that moving the
  // ControlFile keeps the index's views valid.
  std::vector<char> pool_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::uint32_t> section_ids_;  // numbered in order of appearance
  EntryIndex index_;
};

}  // namespace control
