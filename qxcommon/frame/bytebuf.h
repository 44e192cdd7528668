// qxcommon/frame/bytebuf.h — growable byte and text buffers.
//
// ByteBuffer holds bytes, such as a settings file read or written whole;
// TextBuffer builds a NUL-terminated text piece by piece. Growth goes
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
  void swap(ByteBuffer& other) noexcept {
    unsigned char* const d = data_;
    const size_t s = size_, c = capacity_;
    data_ = other.data_, size_ = other.size_, capacity_ = other.capacity_;
    other.data_ = d, other.size_ = s, other.capacity_ = c;
  }

 private:
  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

/// A text built piece by piece, NUL-terminated after every piece. The first
/// piece that finds memory short fails the whole text for good (ok() turns
/// false and later pieces are ignored), so a builder checks once, at the end.
class TextBuffer {
 public:
  void Add(const char* s, size_t n) noexcept {
    if (!ok_ || n == 0) return;
    if (!bytes_.Reserve(n + 1)) {
      ok_ = false;
      return;
    }
    memcpy(bytes_.end(), s, n);
    bytes_.Grow(n);
    *bytes_.end() = '\0';
  }
  void Add(const char* s) noexcept { Add(s, strlen(s)); }

  /// False once a piece could not be added.
  [[nodiscard]] bool ok() const noexcept { return ok_; }
  /// The text so far ("" before the first piece).
  [[nodiscard]] const char* c_str() const noexcept {
    return bytes_.size() != 0 ? reinterpret_cast<const char*>(bytes_.data()) : "";
  }
  [[nodiscard]] size_t size() const noexcept { return bytes_.size(); }
  void swap(TextBuffer& other) noexcept {
    bytes_.swap(other.bytes_);
    const bool ok = ok_;
    ok_ = other.ok_;
    other.ok_ = ok;
  }

 private:
  ByteBuffer bytes_;
  bool ok_ = true;
};

}  // namespace qx
