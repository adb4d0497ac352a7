// The lookup index of a loaded control file: open addressing over entry
// numbers, so that one probe usually lands on the first entry of a section
// and key, whatever the size of the file. Later entries of the same pair
// are chained from the first in file order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace control {

inline constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;

class EntryIndex {
 public:
  // Indexes entries 0 to count-1, given section_of(i) (a number) and key_of(i);
  // returns, for each entry, the next entry of the same section and key
  // (kNoEntry for the last).
  template <class SectionOf, class KeyOf>
  std::vector<std::uint32_t> Build(std::uint32_t count, SectionOf section_of, KeyOf key_of);
  // The first entry with this section number and key, or kNoEntry.
  template <class SectionOf, class KeyOf>
  std::uint32_t Find(std::uint32_t section, std::string_view key, SectionOf section_of, KeyOf key_of) const;

 private:
  struct Slot {
    std::uint32_t hash;
    std::uint32_t entry = kNoEntry;
  };
  static std::uint32_t Hash(std::uint32_t section, std::string_view key);
  std::vector<Slot> slots_;
};

template <class SectionOf, class KeyOf>
std::vector<std::uint32_t> EntryIndex::Build(std::uint32_t count, SectionOf section_of, KeyOf key_of) {
  std::size_t capacity = 16;
  while (capacity < static_cast<std::size_t>(count) * 2) capacity *= 2;
  slots_.assign(capacity, Slot{});
  std::vector<std::uint32_t> next(count, kNoEntry);
  std::vector<std::uint32_t> last(count, kNoEntry);  // each chain's tail, by its first entry
  const std::size_t mask = capacity - 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t section = section_of(i);
    std::string_view key = key_of(i);
    std::uint32_t h = Hash(section, key);
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.entry == kNoEntry) {
        slot = {h, i};
        last[i] = i;
        break;
      }
      if (slot.hash == h && section_of(slot.entry) == section && key_of(slot.entry) == key) {
        next[last[slot.entry]] = i;
        last[slot.entry] = i;
        break;
      }
    }
  }
  return next;
}

template <class SectionOf, class KeyOf>
std::uint32_t EntryIndex::Find(std::uint32_t section, std::string_view key, SectionOf section_of,
                               KeyOf key_of) const {
  if (slots_.empty()) return kNoEntry;
  std::uint32_t h = Hash(section, key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots_[at];
    if (slot.entry == kNoEntry) return kNoEntry;
    if (slot.hash == h && section_of(slot.entry) == section && key_of(slot.entry) == key) return slot.entry;
  }
}

}  // namespace control
