// Arbitrary bytes as an audio file, through mpgReadTag, mpgGetHeader, the
// setters and mpgWriteTag. Afterwards every byte before the tag position is
// unchanged and the file grew by at most one tag block.
#include <cstring>

#include "scratch.h"
#include "support/saa_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchDir();
  fuzz::Input in(data, size);
  std::uint8_t options = in.Byte();
  std::string fields = in.Bytes(in.Byte() % 64);
  std::string original = in.Bytes(size);
  fuzz::WriteFile("audio.mp3", original);
  std::string name = fuzz::ScratchDir() + "/audio.mp3";
  std::string mode = options & 1 ? "1" : "2";

  fuzz::Outcome tag = fuzz::Call(mpgCreateTag, {name, mode});
  if (tag.rc != 0) __builtin_trap();
  bool had_tag = fuzz::Call(mpgIsThereATag, {tag.text}).text == "1";
  if (options & 2) fuzz::Call(mpgReadTag, {tag.text});
  if (fuzz::Call(mpgGetHeader, {tag.text, "h"}).rc != 0) __builtin_trap();
  fuzz::Call(mpgSetTitle, {tag.text, fields});
  fuzz::Call(mpgSetArtist, {tag.text, fields.substr(fields.size() / 2)});
  fuzz::Call(mpgSetYear, {tag.text, fields});
  fuzz::Call(mpgSetGenre, {tag.text, fields.substr(0, 3)});
  fuzz::Call(mpgWriteTag, {tag.text});
  fuzz::Call(mpgFreeTag, {tag.text});

  std::string after = fuzz::ReadFile("audio.mp3");
  std::size_t keep = had_tag ? original.size() - 128 : original.size();
  if (after.size() != original.size() && after.size() != original.size() + 128) __builtin_trap();
  if (after.compare(0, keep, original, 0, keep) != 0) __builtin_trap();
  if (mode == "1" && after != original) __builtin_trap();
  saa_fake::Reset();
  return 0;
}
