// Bounded text: the one string type of the library. Every argument, name,
// value, line and result is at most 255 bytes, so it lives inline and never
// touches the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace text {

inline constexpr std::size_t kMaxText = 255;

class Text {
 public:
  Text() { bytes_[0] = '\0'; }
  Text(const Text& other) { Assign(other.view()); }
  Text& operator=(const Text& other) {
    Assign(other.view());
    return *this;
  }

  // Keeps the first kMaxText bytes of `s`; the only way text gets cut.
  static Text CutFrom(std::string_view s) {
    Text t;
    t.Assign(s);
    return t;
  }

  // The view must not outlive this Text.
  std::string_view view() const { return {bytes_.data(), size_}; }
  // Always followed by a zero byte, so it can go to the platform as a C string.
  const char* c_str() const { return bytes_.data(); }
  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  unsigned char operator[](std::size_t i) const { return static_cast<unsigned char>(bytes_[i]); }
  std::size_t room() const { return kMaxText - size_; }

  void Assign(std::string_view s) {
    size_ = static_cast<std::uint8_t>(s.size() < kMaxText ? s.size() : kMaxText);
    if (size_ != 0) std::memmove(bytes_.data(), s.data(), size_);
    bytes_[size_] = '\0';
  }
  // Appends as much of `s` as fits.
  void Append(std::string_view s) {
    std::size_t n = s.size() < room() ? s.size() : room();
    if (n != 0) std::memmove(bytes_.data() + size_, s.data(), n);
    size_ = static_cast<std::uint8_t>(size_ + n);
    bytes_[size_] = '\0';
  }
  void Append(std::size_t count, char byte) {
    std::size_t n = count < room() ? count : room();
    std::memset(bytes_.data() + size_, byte, n);
    size_ = static_cast<std::uint8_t>(size_ + n);
    bytes_[size_] = '\0';
  }
  void PushBack(char byte) { Append(1, byte); }
  // Sets the length after bytes were written through data(); n <= kMaxText.
  void SetSize(std::size_t n) {
    size_ = static_cast<std::uint8_t>(n);
    bytes_[size_] = '\0';
  }
  void Clear() { SetSize(0); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, kMaxText + 1> bytes_;
  std::uint8_t size_ = 0;
};

}  // namespace text
