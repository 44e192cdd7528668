// qxcommon/config/bytebuf.h — a growable byte buffer for whole settings files.
//
// Files are read and written whole; this holds their bytes. Growth goes
// through the memory seam and reports failure instead of throwing.
#pragma once

#include <stddef.h>
#include <string.h>

#include "frame/memory.h"

namespace qx {

class ByteBuffer {
 public:
  ByteBuffer() noexcept = default;
  ~ByteBuffer() { Free(data_); }
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  [[nodiscard]] unsigned char* data() noexcept { return data_; }
  [[nodiscard]] const unsigned char* data() const noexcept { return data_; }
  [[nodiscard]] size_t size() const noexcept { return size_; }
  void clear() noexcept { size_ = 0; }

  /// Room for at least `n` more bytes; false when memory is short.
  [[nodiscard]] bool Reserve(size_t n) noexcept {
    if (n <= capacity_ - size_) return true;
    if (n > static_cast<size_t>(-1) / 2 - size_) return false;
    size_t want = capacity_ < 256 ? 256 : capacity_;
    while (want - size_ < n) want *= 2;
    void* p = Realloc(data_, want);
    if (p == nullptr) return false;
    data_ = static_cast<unsigned char*>(p);
    capacity_ = want;
    return true;
  }
  /// Appends `n` bytes; false (nothing appended) when memory is short.
  [[nodiscard]] bool Append(const void* p, size_t n) noexcept {
    if (n == 0) return true;
    if (!Reserve(n)) return false;
    memcpy(data_ + size_, p, n);
    size_ += n;
    return true;
  }
  [[nodiscard]] bool Append(const char* s) noexcept { return Append(s, strlen(s)); }
  /// Marks `n` more bytes (written by the caller after Reserve) as used.
  void Grow(size_t n) noexcept { size_ += n; }
  [[nodiscard]] size_t room() const noexcept { return capacity_ - size_; }
  [[nodiscard]] unsigned char* end() noexcept { return data_ + size_; }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace qx
