// A descriptor owned once: closed when its owner goes, never twice.
#pragma once

#include <utility>

namespace quipstack::pc {

/// close(2), out of line so that this header brings no system header along.
bool CloseDescriptor(int fd);

/// A file descriptor with one owner, closed when the owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  /// Takes the descriptor over (-1: none).
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  /// Takes the other's descriptor; the other holds none afterwards.
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  /// Closes its own descriptor and takes the other's.
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int Get() const { return fd_; }          ///< the descriptor, -1 when none
  bool Valid() const { return fd_ >= 0; }  ///< whether it holds one
  void Reset() { Close(); }                ///< closes it, if any
  /// Gives the descriptor up to a new owner (a stream); -1 when none.
  int Release() { return std::exchange(fd_, -1); }
  /// Closes it now; false when the close reports an error (the last of a
  /// file's data that the disk would not take).
  bool Close() { return fd_ < 0 || CloseDescriptor(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

}  // namespace quipstack::pc
