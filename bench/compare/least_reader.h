// What the least reader of mpgReadInfo's interface does under either
// interpreter (trivial_function.cpp for the SAA interface, oorexx_bound.cpp
// for ooRexx's own): the floor program's system calls, and the same 32
// variables with values as long as a tagged file's.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace least_reader {

struct Var {
  const char* tail;
  const char* value;
};

inline constexpr Var kVars[] = {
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
inline constexpr std::size_t kCount = sizeof kVars / sizeof kVars[0];

// open, fstat, 16 KiB from the start, the last 128 bytes, close: false when
// the file does not open or reads nothing.
inline bool ReadLikeTheFloor(const char* path) {
  static unsigned char head[16384];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  fstat(fd, &st);
  unsigned char tag[128] = {};
  ssize_t got = pread(fd, head, sizeof head, 0);
  if (st.st_size >= 128) got += pread(fd, tag, 128, st.st_size - 128);
  close(fd);
  return got > 0;
}

// A stem as the library takes it: upper-cased, a dot added when missing.
inline std::string StemPrefix(std::string stem) {
  for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (stem.empty() || stem.back() != '.') stem += '.';
  return stem;
}

}  // namespace least_reader
