// The reader's promises for any file: a result, every value within its
// bound and valid UTF-8, no read beyond the file.
#pragma once

#include <string_view>

#include "codepage/exact.h"
#include "audio/core/utf8.h"
#include "audio/read_info.h"

namespace fuzz {

inline void CheckRead(const std::string& path, std::size_t size, audio::EightBit how, bool lists) {
  audio::ReadOptions options;
  options.how = how;
  options.lists = options.frames = options.pictures = lists;
  audio::FileInfo info = audio::ReadFileInfo(path, options);
  if (info.status != 0 || info.values.size() != 32) __builtin_trap();
  if (info.bytes_read > static_cast<std::int64_t>(size)) __builtin_trap();
  for (const auto& [name, value] : info.values) {
    const std::size_t bound = name == "LYRICS" ? 64 * 1024 : audio::kMaxValue;
    if (value.size() > bound || !codepage::IsValidUtf8(value)) __builtin_trap();
  }
  for (const auto& [name, value] : info.lists)
    if (value.size() > 64 * 1024 || !codepage::IsValidUtf8(value) || !codepage::IsValidUtf8(name)) __builtin_trap();
}

}  // namespace fuzz
