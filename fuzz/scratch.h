// A private scratch folder for the fuzz targets: every file they open or
// write lives there, whatever the input says.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rexx/exports.h"

namespace fuzz {

// Made once per process; the process works inside it.
const std::string& ScratchDir();
void WriteFile(const std::string& name, std::string_view bytes);
std::string ReadFile(const std::string& name);

struct Outcome {
  APIRET rc;
  std::string text;
};
using Export = APIRET (*)(PCSZ, ULONG, PRXSTRING, PCSZ, PRXSTRING);
// Calls an export with arguments that have no terminator behind them.
Outcome Call(Export fn, const std::vector<std::string>& args, std::size_t capacity = 256);

// Reads the input front to back; past its end every read gives zeros.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(pos_, size_));
    std::string s(reinterpret_cast<const char*>(data_) + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace fuzz
