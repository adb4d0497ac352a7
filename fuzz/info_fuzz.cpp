// Arbitrary files through the ID3v2 reader, the ID3v1 reading and the frame
// search, and through the FLAC, Ogg and MP4 readers, by every way of
// reading 8-bit text: a result for every file, no value over its bound or
// not UTF-8, and no read beyond the file.
#include "read_check.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchDir();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile("in.mp3", bytes);
  // Once with every list: the frames, pictures and values of any container.
  for (auto how : {audio::EightBit::kAuto, audio::EightBit::kLatin1, audio::EightBit::kKoi8,
                   audio::EightBit::kUtf8, audio::EightBit::kFileWin1251})
    fuzz::CheckRead("in.mp3", size, how, how == audio::EightBit::kAuto);
  return 0;
}
