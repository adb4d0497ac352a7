// Arbitrary contents of up to three control files that may include each
// other, through ctlCreate and the lookups.
#include "scratch.h"
#include "support/saa_fake.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ScratchDir();
  std::string_view all(reinterpret_cast<const char*>(data), size);
  // "\x00\x01" separates the files; "a.ctl" may say "#include b.ctl".
  const char* names[] = {"a.ctl", "b.ctl", "c.ctl"};
  for (int i = 0; i < 3; ++i) {
    std::size_t cut = all.find(std::string_view("\x00\x01", 2));
    fuzz::WriteFile(names[i], all.substr(0, cut));
    all = cut == std::string_view::npos ? std::string_view() : all.substr(cut + 2);
  }
  fuzz::Outcome h = fuzz::Call(ctlCreate, {"a.ctl"});
  if (h.rc != 0) __builtin_trap();
  if (fuzz::Call(ctlWasExist, {h.text}).text != "1") __builtin_trap();
  for (const char* key : {"key", "k", "a", "", "#define", "[x]", "port"}) {
    fuzz::Outcome v = fuzz::Call(ctlGetValue, {h.text, key});
    fuzz::Outcome e = fuzz::Call(ctlExistKey, {h.text, key});
    if (v.rc != 0 || e.rc != 0 || v.text.size() > 255) __builtin_trap();
    if (!v.text.empty() && e.text != "1") __builtin_trap();
    fuzz::Call(ctlGetMValue, {h.text, key, "2"});
  }
  if (fuzz::Call(ctlFree, {h.text}).rc != 0) __builtin_trap();
  saa_fake::Reset();
  return 0;
}
