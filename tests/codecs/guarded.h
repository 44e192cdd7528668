// tests/codecs/guarded.h — a buffer with guard bytes on both sides, to catch
// a bounded function writing outside the size it was given.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace qx::test {

class Guarded {
 public:
  static constexpr size_t kGuard = 16;
  static constexpr char kGuardByte = '\x5A';
  static constexpr char kFill = '#';

  /// A buffer of `size` bytes filled with kFill, then `initial` (raw bytes,
  /// not terminated unless the text says so) copied to its start.
  explicit Guarded(size_t size, const std::string& initial = std::string())
      : size_(size), bytes_(size + 2 * kGuard, kGuardByte) {
    std::fill(bytes_.begin() + kGuard, bytes_.end() - kGuard, kFill);
    std::copy_n(initial.begin(), initial.size() < size ? initial.size() : size, bytes_.begin() + kGuard);
  }

  char* data() { return bytes_.data() + kGuard; }
  size_t size() const { return size_; }
  /// The `size` bytes of the buffer, whatever they hold.
  std::string Bytes() const { return std::string(bytes_.data() + kGuard, size_); }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i) {
      if (bytes_[i] != kGuardByte || bytes_[kGuard + size_ + i] != kGuardByte) return false;
    }
    return true;
  }

 private:
  size_t size_;
  std::vector<char> bytes_;
};

}  // namespace qx::test
