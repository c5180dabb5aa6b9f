// A stream owned once: closed when its owner goes, never twice. A close
// whose result matters (the last of a read or write) goes through Close.
#pragma once

#include <cstdio>
#include <utility>

namespace quipstack::pc {

class UniqueFile {
 public:
  UniqueFile() = default;
  explicit UniqueFile(std::FILE* file) : file_(file) {}
  ~UniqueFile() { Close(); }
  UniqueFile(UniqueFile&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  UniqueFile& operator=(UniqueFile&& other) noexcept {
    if (this != &other) {
      Close();
      file_ = std::exchange(other.file_, nullptr);
    }
    return *this;
  }
  UniqueFile(const UniqueFile&) = delete;
  UniqueFile& operator=(const UniqueFile&) = delete;

  std::FILE* Get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  // Closes it now; false when the close reports an error.
  bool Close() {
    if (!file_) return true;
    return std::fclose(std::exchange(file_, nullptr)) == 0;
  }

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace quipstack::pc
