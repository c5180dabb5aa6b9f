// The keyboard's type-ahead buffer as the BIOS keeps it: keys (scan code in
// the high byte, character in the low) in the order typed, a few dozen at
// most. The sysop's terminal and the consoles each fill one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace quipstack::pc {

class TypeAhead {
 public:
  static constexpr size_t kKeys = 64;

  // Keeps the key; false (and the key is lost) when the buffer is full.
  bool Push(uint16_t key) {
    if (keys_.size() >= kKeys) return false;
    keys_.push_back(key);
    return true;
  }
  bool empty() const { return keys_.empty(); }
  // The next key without taking it.
  std::optional<uint16_t> Peek() const {
    if (keys_.empty()) return std::nullopt;
    return keys_.front();
  }
  std::optional<uint16_t> Read() {
    if (keys_.empty()) return std::nullopt;
    const uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
  }

 private:
  std::deque<uint16_t> keys_;
};

}  // namespace quipstack::pc
