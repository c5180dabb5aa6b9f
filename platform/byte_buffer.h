// A growable run of bytes whose one-byte append stays inline: the driver's
// output to the caller takes every byte the door sends this way.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pc {

class ByteBuffer {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const char* data() const { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), size_}; }
  void clear() { size_ = 0; }

  void push_back(char c) {
    if (size_ < bytes_.size()) [[likely]] {
      bytes_[size_++] = c;
    } else {
      Grow(size_ + 1);
      bytes_[size_++] = c;
    }
  }
  void append(std::string_view s) {
    if (size_ + s.size() > bytes_.size()) Grow(size_ + s.size());
    for (char c : s) bytes_[size_++] = c;
  }
  ByteBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }

 private:
  [[gnu::noinline]] void Grow(size_t least) {
    size_t room = bytes_.empty() ? 256 : bytes_.size() * 2;
    while (room < least) room *= 2;
    bytes_.resize(room);
  }

  std::vector<char> bytes_;  // its size is the room; size_ of it are in use
  size_t size_ = 0;
};

}  // namespace pc
