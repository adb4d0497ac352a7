/*
 * Gives the fuzz targets one temporary folder per process and calls exports on buffers of exact
 * length. The first ScratchDir call, direct or through WriteFile or ReadFile, also moves the
 * process into the folder, so relative names given to an export resolve there only after it.
 */
#include "scratch.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/sntfuzzXXXXXX";
    std::string made = mkdtemp(pattern);
    if (chdir(made.c_str()) != 0) abort();
    return made;
  }();
  return dir;
}

void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream(ScratchDir() + "/" + name, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
}

std::string ReadFile(const std::string& name) {
  std::ifstream in(ScratchDir() + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

Outcome Call(Export fn, const std::vector<std::string>& args, std::size_t capacity) {
  // Each argument gets its own heap block with no spare terminator. When storage grows, the inner
  // vectors are moved and keep their blocks, so pointers already in argv stay valid.
  std::vector<std::vector<char>> storage;
  std::vector<RXSTRING> argv(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    storage.emplace_back(args[i].begin(), args[i].end());
    argv[i].strptr = storage.back().data();  // may be null for an empty argument
    argv[i].strlength = args[i].size();
  }
  std::vector<char> buffer(capacity);
  RXSTRING result{capacity, buffer.data()};
  APIRET rc = fn("f", static_cast<ULONG>(args.size()), argv.data(), "q", &result);
  return {rc, std::string(result.strptr == nullptr ? "" : result.strptr, result.strlength)};
}

}  // namespace fuzz
