/*
 * Loads a control file into one byte pool with small entries pointing into it, then answers
 * lookups through a hash index. The constructor lets the loader add entries, discards them all if
 * loading failed, and only then builds the index. Lookups go through Find, which changes nothing.
 */
#include "control/control_file.h"

#include "control/loader.h"
#include "text/case.h"

namespace control {

ControlFile::ControlFile(const std::string& name) {
  entries_.reserve(100);
  {
    Loader loader(*this);
    existed_ = loader.LoadFile(name);
    if (loader.failed()) {
      // Part of a file's settings would pass for all of them: a load that
      // could not read everything keeps nothing, as if there were no file.
      existed_ = false;
      entries_.clear();
      pool_.clear();
      section_ids_.clear();
    }
  }  // the engine, and every macro the file defined, ends with the load
  BuildIndex();
}

// Find lowers only what it is asked for, so section and key must arrive here in lower case to be
// found. Sizes are kept in one byte each: key and value may have at most 255 bytes.
bool ControlFile::AddEntry(std::string_view section, std::string_view key, std::string_view value) {
  if (entries_.size() >= kNoEntry - 1) return false;
  // A new section takes the current count as its number; a known one keeps its own.
  auto it = section_ids_.try_emplace(std::string(section), static_cast<std::uint32_t>(section_ids_.size())).first;
  Entry e{};
  e.section = it->second;
  e.offset = pool_.size();
  e.key_size = static_cast<std::uint8_t>(key.size());
  e.value_size = static_cast<std::uint8_t>(value.size());
  pool_.insert(pool_.end(), key.begin(), key.end());
  pool_.insert(pool_.end(), value.begin(), value.end());
  entries_.push_back(e);
  return true;
}

// Must follow the last AddEntry, since entries added later would be in no chain.
void ControlFile::BuildIndex() {
  std::vector<std::uint32_t> next = index_.Build(
      static_cast<std::uint32_t>(entries_.size()), [this](std::uint32_t i) { return entries_[i].section; },
      [this](std::uint32_t i) { return Key(entries_[i]); });
  for (std::size_t i = 0; i < entries_.size(); ++i) entries_[i].next_same = next[i];
}

// Occurrence 3 follows two next_same links from the first entry; a shorter chain ends at kNoEntry
// and gives null.
const ControlFile::Entry* ControlFile::Find(std::string_view section, std::string_view key, int occurrence) const {
  if (occurrence <= 0 || entries_.empty()) return nullptr;
  text::Text lower_section = text::LowerText(section);
  text::Text lower_key = text::LowerText(key);
  auto s = section_ids_.find(std::string(lower_section.view()));
  if (s == section_ids_.end()) return nullptr;
  std::uint32_t i = index_.Find(
      s->second, lower_key.view(), [this](std::uint32_t n) { return entries_[n].section; },
      [this](std::uint32_t n) { return Key(entries_[n]); });
  while (--occurrence > 0 && i != kNoEntry) i = entries_[i].next_same;
  return i == kNoEntry ? nullptr : &entries_[i];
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
