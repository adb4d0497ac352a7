/*
 * Hashes a section number and key into the value EntryIndex probes by.
 */
#include "control/entry_index.h"

namespace control {

std::uint32_t EntryIndex::Hash(std::uint32_t section, std::string_view key) {
  std::uint64_t h = 14695981039346656037ull ^ section;  // FNV-1a
  for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
  // Mixes in the high half, as slots use low bits.
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}

}  // namespace control
