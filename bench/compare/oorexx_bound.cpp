// The least any reader of mpgReadInfo's interface can cost a file under
// ooRexx through its native API: the floor program's system calls and the
// same 32 stem variables set through the call context, nothing parsed. As
// an ooRexx package (`::requires 'bnch_oorexx' LIBRARY`):
//   bnchOoBound(FILE, STEM, N, HOW): the first N variables set; HOW "new"
//   makes a string object for each different value as a reader must (equal
//   values share one, as the library's routines do), "shared" gives every
//   variable one object (the stem calls alone).
#include <fcntl.h>
#include <oorexxapi.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

struct Var {
  const char* tail;
  const char* value;
};

constexpr Var kVars[] = {
    {"TITLE", "Title 1234"},  {"ARTIST", "Artist 34"},   {"ALBUM", "Album 14"},
    {"YEAR", ""},             {"TRACK", "11"},           {"TRACKS", "12"},
    {"GENRE", "Rock"},        {"COMMENT", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
    {"ALBUMARTIST", ""},      {"DISC", ""},              {"DISCS", ""},
    {"COMPOSER", ""},         {"DATE", ""},              {"BPM", ""},
    {"LYRICS", ""},           {"COMPILATION", ""},       {"TAGS", "ID3v2.4 ID3v1"},
    {"VALID", "1"},           {"MPEGVERSION", "1"},      {"LAYER", "3"},
    {"SAMPLERATE", "44100"},  {"CHANNELS", "2"},         {"CHANNELMODE", "Joint stereo"},
    {"VBR", "2"},             {"BITRATE", "128"},        {"FRAMES", "39"},
    {"DURATION", "1.019"},    {"AUDIOSTART", "2301"},    {"SIZE", "19177"},
    {"FORMAT", "mp3"},        {"CODEC", "mp3"},          {"BITSPERSAMPLE", ""},
};
constexpr std::size_t kCount = sizeof kVars / sizeof kVars[0];

RexxRoutine4(int, bnchOoBound, CSTRING, file, CSTRING, stem_name, size_t, n, CSTRING, how) {
  static unsigned char head[16384];
  int fd = open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 4;
  struct stat st;
  fstat(fd, &st);
  unsigned char tag[128] = {};
  ssize_t got = pread(fd, head, sizeof head, 0);
  if (st.st_size >= 128) got += pread(fd, tag, 128, st.st_size - 128);
  close(fd);
  std::string name(stem_name);
  for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  if (name.empty() || name.back() != '.') name += '.';
  RexxObjectPtr v = context->GetContextVariable(name.c_str());
  RexxStemObject stem;
  if (v != NULLOBJECT && context->IsStem(v)) {
    stem = reinterpret_cast<RexxStemObject>(v);
  } else {
    stem = context->NewStem(name.c_str());
    context->SetContextVariable(name.c_str(), stem);
  }
  const bool shared = std::strcmp(how, "shared") == 0;
  RexxObjectPtr objects[kCount] = {};
  for (std::size_t i = 0; i < std::min(n, kCount); ++i) {
    std::size_t first = 0;  // the first variable with this value
    while (!shared && std::strcmp(kVars[first].value, kVars[i].value) != 0) ++first;
    if (objects[first] == NULLOBJECT) objects[first] = context->NewStringFromAsciiz(shared ? "x" : kVars[i].value);
    context->SetStemElement(stem, kVars[i].tail, objects[first]);
  }
  return got > 0 ? 0 : 5;
}

RexxRoutineEntry routines[] = {REXX_TYPED_ROUTINE(bnchOoBound, bnchOoBound), REXX_LAST_ROUTINE()};
RexxPackageEntry package = {STANDARD_PACKAGE_HEADER REXX_INTERPRETER_5_0_0, "bnch_oorexx", "1.0", nullptr, nullptr,
                            routines, nullptr};

}  // namespace

extern "C" __attribute__((visibility("default"))) RexxPackageEntry* RexxEntry RexxGetPackage() { return &package; }
