// A growable run of bytes whose one-byte append stays inline: the driver's
// output to the caller takes every byte the door sends this way.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace quipstack::pc {

class ByteBuffer {
 public:
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  const char* data() const { return bytes_.get(); }
  void clear() { size_ = 0; }
  void swap(ByteBuffer& other) noexcept {
    bytes_.swap(other.bytes_);
    std::swap(size_, other.size_);
    std::swap(room_, other.room_);
  }

  // Bytes it takes before it must grow; reserve makes it at least n.
  size_t room() const { return room_; }
  void reserve(size_t n) {
    if (room_ < n) Grow(n);
  }
  // Appends where size() < room(): a store and nothing else.
  void put_in_room(char c) { bytes_[size_++] = c; }

  void push_back(char c) {
    if (size_ < room_) [[likely]] {
      bytes_[size_++] = c;
    } else {
      Grow(size_ + 1);
      bytes_[size_++] = c;
    }
  }
  void append(std::string_view s) {
    if (size_ + s.size() > room_) Grow(size_ + s.size());
    if (!s.empty()) std::memcpy(bytes_.get() + size_, s.data(), s.size());
    size_ += s.size();
  }
  ByteBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }

 private:
  // The new room is left as it comes (not cleared): a page of it costs
  // memory only once bytes are written there.
  [[gnu::noinline]] void Grow(size_t least) {
    size_t room = room_ == 0 ? 256 : room_ * 2;
    while (room < least) room *= 2;
    std::unique_ptr<char[]> bigger(new char[room]);
    if (size_ != 0) std::memcpy(bigger.get(), bytes_.get(), size_);
    bytes_ = std::move(bigger);
    room_ = room;
  }

  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
  size_t room_ = 0;
};

}  // namespace quipstack::pc
