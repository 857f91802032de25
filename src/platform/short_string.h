// A text of at most N bytes (N <= 255): a length and the bytes, one byte a screen cell.
// Assigning a longer text keeps its first N bytes. Bytes are code page 932 (or ASCII).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zum {

template <std::size_t N = 255>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds 1..255 bytes");

 public:
  static constexpr std::size_t capacity = N;

  ShortString() = default;
  ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit like the system's strings
  ShortString(const char* s) { assign(std::string_view(s)); }
  template <std::size_t M>
  ShortString(const ShortString<M>& other) { assign(other.view()); }

  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  ShortString& operator=(const char* s) {
    assign(std::string_view(s));
    return *this;
  }

  void assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::copy_n(s.data(), len_, buf_.data());
  }
  void clear() { len_ = 0; }
  // Appends as much of s as fits.
  ShortString& append(std::string_view s) {
    std::size_t n = std::min(s.size(), N - len_);
    std::copy_n(s.data(), n, buf_.data() + len_);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  ShortString& operator+=(std::string_view s) { return append(s); }
  ShortString& operator+=(char c) { return append(std::string_view(&c, 1)); }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  void resize(std::size_t n, char fill = ' ') {
    n = std::min(n, N);
    for (std::size_t i = len_; i < n; ++i) buf_[i] = fill;
    len_ = static_cast<std::uint8_t>(n);
  }

  std::size_t size() const { return len_; }
  std::size_t length() const { return len_; }
  bool empty() const { return len_ == 0; }
  const char* data() const { return buf_.data(); }
  char* data() { return buf_.data(); }
  char operator[](std::size_t i) const { return buf_[i]; }
  char& operator[](std::size_t i) { return buf_[i]; }
  std::string_view view() const { return std::string_view(buf_.data(), len_); }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  friend bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }

 private:
  std::uint8_t len_ = 0;
  std::array<char, N> buf_{};
};

}  // namespace zum
