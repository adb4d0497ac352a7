// Any export, any argument count, argument bytes without a terminator, null
// pointers, result buffers of every size, and handles that are live, stale,
// forged or of another family. Files live in the scratch folder only.
#include <cstdio>
#include <cstring>

#include "scratch.h"
#include "support/saa_fake.h"

namespace {

constexpr fuzz::Export kExports[] = {
    sntLoadFuncs, cpDetermineCodepage, cpX2Y, mpgCreateTag, mpgFreeTag, mpgReadTag, mpgGetArtist, mpgGetTitle,
    mpgGetAlbum, mpgGetComment, mpgGetYear, mpgGetGenre, mpgGetHeader, mpgSetArtist, mpgSetTitle, mpgSetAlbum,
    mpgSetComment, mpgSetYear, mpgSetGenre, mpgWriteTag, mpgGenreToString, mpgStringToGenre, mpgIsThereATag,
    macCreateEngine, macFreeEngine, macAddAdditionalMacros, macAddMacro, macProcess, macEmptyLine, ctlCreate,
    ctlGetValue, ctlGetMValue, ctlWasExist, ctlExistKey, ctlFree};
constexpr std::size_t kCount = sizeof kExports / sizeof kExports[0];

// A file name inside the scratch folder, built from a few input bytes.
std::string ScratchName(fuzz::Input& in) {
  static const char kChars[] = "abc.mp3ctl";
  std::string name = "f";
  for (int n = in.Byte() % 4; n > 0; --n) name += kChars[in.Byte() % (sizeof kChars - 1)];
  return fuzz::ScratchDir() + "/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchDir();
  static bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;  // the bad-mode message, thousands of times
  (void)quiet;
  fuzz::WriteFile("fa", std::string("\xFF\xFB\x90\x64", 4) + std::string(300, 'a'));
  fuzz::WriteFile("fb", "key value\r\n#define A b\r\nk2 A\r\n");
  fuzz::Input in(data, size);
  std::vector<std::string> handles = {"0", "-1", "", "abc", "$7FFFFFFF", "99999999"};
  for (int calls = 0; calls < 64 && !in.empty(); ++calls) {
    std::size_t which = in.Byte() % kCount;
    std::size_t argc = in.Byte() % 5;
    std::vector<std::string> args;
    for (std::size_t a = 0; a < argc; ++a) {
      std::uint8_t kind = in.Byte();
      if (kind % 4 == 0 && !handles.empty()) args.push_back(handles[in.Byte() % handles.size()]);
      else args.push_back(in.Bytes(kind % 4 == 1 ? 300 : in.Byte() % 40));
    }
    if ((which == 3 || which == 29) && !args.empty()) args[0] = ScratchName(in);  // never outside the scratch folder
    std::size_t capacity = in.Byte() % 4 == 0 ? in.Byte() % 300 : 256;
    fuzz::Outcome out = fuzz::Call(kExports[which], args, capacity);
    if (out.rc != 0 && out.rc != 40) __builtin_trap();
    if (out.rc == 40 && !out.text.empty()) __builtin_trap();
    if (out.text.size() > 255) __builtin_trap();
    if (out.rc == 0 && (which == 3 || which == 23 || which == 29)) handles.push_back(out.text);
  }
  // Free what this input created, through the exports, so handles do not pile up.
  for (const std::string& h : handles) {
    fuzz::Call(mpgFreeTag, {h});
    fuzz::Call(macFreeEngine, {h});
    fuzz::Call(ctlFree, {h});
  }
  saa_fake::Reset();
  return 0;
}
