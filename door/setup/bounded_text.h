// A byte string of code page 437 with a declared maximum length, as the
// door's texts are: assigning or appending beyond the maximum keeps the
// first characters up to it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quipstack {

/// A text of at most N bytes of code page 437, kept in place (no allocation).
/// A longer value keeps its first N characters; it converts freely to and
/// from std::string_view, std::string and C strings.
template <size_t N>
class BoundedText {
  static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");

 public:
  static constexpr size_t kMax = N;  ///< the most characters it holds

  /// Made from text: at most the first N characters are kept.
  BoundedText() = default;
  /// The first N characters of s (texts convert freely).
  BoundedText(std::string_view s) { Assign(s); }  // NOLINT
  /// The first N characters of a C string.
  BoundedText(const char* s) { Assign(s); }  // NOLINT
  /// The first N characters of s.
  BoundedText(const std::string& s) { Assign(s); }  // NOLINT
  /// The first N characters of a text of another size.
  template <size_t M>
  BoundedText(const BoundedText<M>& other) { Assign(other.view()); }  // NOLINT

  /// Assigned text: at most the first N characters are kept.
  BoundedText& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  /// Assigns the first N characters of a C string.
  BoundedText& operator=(const char* s) {
    Assign(s);
    return *this;
  }
  /// Assigns the first N characters of s.
  BoundedText& operator=(const std::string& s) {
    Assign(s);
    return *this;
  }
  /// Assigns the first N characters of a text of another size.
  template <size_t M>
  BoundedText& operator=(const BoundedText<M>& other) {
    Assign(other.view());
    return *this;
  }

  /// Makes the text the first N characters of s.
  void Assign(std::string_view s) {
    len_ = static_cast<uint8_t>(std::min(s.size(), N));
    std::copy_n(s.data(), len_, chars_.data());
  }

  /// Appends what fits; a full text stays as it is.
  BoundedText& operator+=(std::string_view s) {
    const size_t room = N - len_;
    const size_t n = std::min(room, s.size());
    std::copy_n(s.data(), n, chars_.data() + len_);
    len_ = static_cast<uint8_t>(len_ + n);
    return *this;
  }
  /// Appends one character, if it fits.
  BoundedText& operator+=(char c) { return *this += std::string_view(&c, 1); }
  /// Appends one byte, if it fits.
  BoundedText& operator+=(uint8_t c) { return *this += static_cast<char>(c); }
  /// Appends what fits of another text.
  template <size_t M>
  BoundedText& operator+=(const BoundedText<M>& other) { return *this += other.view(); }

  size_t size() const { return len_; }    ///< the characters it holds
  size_t length() const { return len_; }  ///< the characters it holds
  bool empty() const { return len_ == 0; }  ///< whether it holds none
  void clear() { len_ = 0; }                ///< makes it empty
  /// Drops characters from the end so that at most n remain.
  void Truncate(size_t n) { len_ = static_cast<uint8_t>(std::min<size_t>(len_, n)); }
  /// Drops the last character, if any.
  void pop_back() {
    if (len_ > 0) --len_;
  }

  /// Byte i, counted from 0, as an unsigned value.
  uint8_t operator[](size_t i) const { return static_cast<uint8_t>(chars_[i]); }
  /// Sets byte i (below size()).
  void Set(size_t i, uint8_t c) { chars_[i] = static_cast<char>(c); }
  /// The last byte; the text must not be empty.
  uint8_t back() const { return static_cast<uint8_t>(chars_[len_ - 1]); }

  std::string_view view() const { return std::string_view(chars_.data(), len_); }  ///< the characters, in place
  std::string str() const { return std::string(view()); }  ///< the characters as a copy
  /// The characters, in place, wherever a std::string_view is wanted.
  operator std::string_view() const { return view(); }  // NOLINT

  /// Whether it holds the same characters.
  bool operator==(std::string_view s) const { return view() == s; }
  /// Whether a text of any size holds the same characters.
  template <size_t M>
  bool operator==(const BoundedText<M>& other) const { return view() == other.view(); }

 private:
  uint8_t len_ = 0;
  std::array<char, N> chars_{};
};

/// The library's text: at most 255 characters.
using Text = BoundedText<255>;

/// Texts joined: a std::string, as long as both together.
template <size_t N>
std::string operator+(const BoundedText<N>& a, std::string_view b) {
  std::string s(a.view());
  s += b;
  return s;
}
/// A string and a text joined.
template <size_t N>
std::string operator+(std::string_view a, const BoundedText<N>& b) {
  std::string s(a);
  s += b.view();
  return s;
}
/// A C string and a text joined.
template <size_t N>
std::string operator+(const char* a, const BoundedText<N>& b) {
  return std::string_view(a) + b;
}
/// Two texts joined.
template <size_t N, size_t M>
std::string operator+(const BoundedText<N>& a, const BoundedText<M>& b) {
  return a + b.view();
}

}  // namespace quipstack

#include "door/global_names.h"
