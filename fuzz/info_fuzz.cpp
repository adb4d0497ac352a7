// Arbitrary files through the ID3v2 reader, the ID3v1 reading and the frame
// search, and through the FLAC, Ogg and MP4 readers, by every way of
// reading 8-bit text: a result for every file, no value over its bound or
// not UTF-8, and no read beyond the file.
#include "codepage/exact.h"
#include "mpeg/info.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchDir();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("in.mp3", bytes);
  for (auto how : {mpeg::id3v2::EightBit::kAuto, mpeg::id3v2::EightBit::kLatin1, mpeg::id3v2::EightBit::kKoi8,
                   mpeg::id3v2::EightBit::kUtf8, mpeg::id3v2::EightBit::kFileWin1251}) {
    mpeg::ReadOptions options;
    options.how = how;
    // Once with every list: the frames, pictures and values of any container.
    options.lists = options.frames = options.pictures = how == mpeg::id3v2::EightBit::kAuto;
    mpeg::FileInfo info = mpeg::ReadFileInfo("in.mp3", options);
    if (info.status != 0 || info.values.size() != 32) __builtin_trap();
    if (info.bytes_read > static_cast<std::int64_t>(size)) __builtin_trap();
    for (const auto& [name, value] : info.values) {
      const std::size_t bound = name == "LYRICS" ? 64 * 1024 : mpeg::id3v2::kMaxValue;
      if (value.size() > bound || !codepage::IsValidUtf8(value)) __builtin_trap();
    }
    for (const auto& [name, value] : info.lists)
      if (value.size() > 64 * 1024 || !codepage::IsValidUtf8(value) || !codepage::IsValidUtf8(name)) __builtin_trap();
  }
  return 0;
}
