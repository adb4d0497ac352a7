// A trivial external function for the call-cost comparison: returns its
// first argument's length, with no frame, table or handle of any kind.
#define INCL_RXFUNC
#define INCL_RXSHV
#include <fcntl.h>
#include <rexxsaa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" __attribute__((visibility("default"))) APIRET APIENTRY bnchNop(PCSZ, ULONG argc, PRXSTRING argv,
                                                                           PCSZ, PRXSTRING result) {
  result->strlength = static_cast<ULONG>(std::snprintf(result->strptr, 16, "%lu", argc > 0 ? argv[0].strlength : 0UL));
  return 0;
}

// The least any reader of mpgReadInfo's interface can cost a file under the
// interpreter: the floor program's system calls (open, fstat, 16 KiB from
// the start, the last 128 bytes, close) and the same 32 variables set in one
// variable-pool request, with values as long as a tagged file's. Nothing
// is parsed. bnchInfoBound(FILE, STEM [, N]) sets the first N variables
// only (all by default), to tell the pool's share.
namespace {

struct Var {
  const char* tail;
  const char* value;
};

constexpr Var kVars[] = {
    {"TITLE", "Title 1234"},  {"ARTIST", "Artist 34"},   {"ALBUM", "Album 14"},
    {"YEAR", ""},             {"TRACK", "11"},           {"TRACKS", "12"},
    {"GENRE", "Rock"},        {"COMMENT", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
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

}  // namespace

extern "C" __attribute__((visibility("default"))) APIRET APIENTRY bnchInfoBound(PCSZ, ULONG argc, PRXSTRING argv,
                                                                                 PCSZ, PRXSTRING result) {
  if (argc != 2 && argc != 3) return 40;
  std::size_t count = kCount;
  if (argc == 3) count = std::min<std::size_t>(kCount, std::strtoul(std::string(argv[2].strptr, argv[2].strlength).c_str(), nullptr, 10));
  static unsigned char head[16384];
  std::string path(argv[0].strptr, argv[0].strlength);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 40;
  struct stat st;
  fstat(fd, &st);
  unsigned char tag[128] = {};
  ssize_t got = pread(fd, head, sizeof head, 0);
  if (st.st_size >= 128) got += pread(fd, tag, 128, st.st_size - 128);
  close(fd);
  std::string stem(argv[1].strptr, argv[1].strlength);
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (stem.empty() || stem.back() != '.') stem += '.';
  char names[kCount][40];
  SHVBLOCK blocks[kCount] = {};
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t n = static_cast<std::size_t>(std::snprintf(names[i], sizeof names[i], "%s%s", stem.c_str(), kVars[i].tail));
    SHVBLOCK& b = blocks[i];
    b.shvnext = i + 1 < count ? &blocks[i + 1] : nullptr;
    b.shvname.strptr = names[i];
    b.shvname.strlength = n;
    b.shvnamelen = n;
    b.shvvalue.strptr = const_cast<char*>(kVars[i].value);
    b.shvvalue.strlength = std::strlen(kVars[i].value);
    b.shvvaluelen = b.shvvalue.strlength;
    b.shvcode = RXSHV_SET;
  }
  if (count > 0) RexxVariablePool(blocks);
  result->strlength = static_cast<ULONG>(std::snprintf(result->strptr, 16, "%d", got > 0 ? 0 : 5));
  return 0;
}
