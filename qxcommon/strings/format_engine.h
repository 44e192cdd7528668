// qxcommon/strings/format_engine.h — the printf engine behind xvsnprintf,
// CCString::Format and sprintfn.
//
// The engine cuts the format itself into literal text and single conversion
// specifications. Each specification is checked against a strict grammar,
// its argument is consumed by its C type, and it is either formatted here
// (the common integer, string and character conversions, whose output is
// fully defined by C) or rebuilt and handed to snprintf, so the C library
// reads exactly the argument the engine consumed.
//
// Output goes to a Sink: a character buffer that starts in the call's own
// storage and moves to the heap only when the text outgrows it. A sink keeps
// at most as many characters as can still matter for the result, so a small
// limit never costs a large buffer.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

namespace qx::formatting {

/// Where the engine writes. Not thread-safe; one per call.
class Sink {
 public:
  /// Bytes the sink holds before it needs the heap.
  static constexpr size_t kInlineBytes = 4096;

  Sink() noexcept : data_(inline_), len_(0), cap_(kInlineBytes), keep_(0) { inline_[0] = '\0'; }
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  /// The text so far (not NUL-terminated until Terminate) and its length.
  const char* data() const noexcept { return data_; }
  size_t size() const noexcept { return len_; }
  /// Stores a NUL after the text; there is always room for it.
  void Terminate() noexcept { data_[len_] = '\0'; }

  // --- Used by the engine ---------------------------------------------------

  /// Characters beyond `keep` are dropped as they arrive; the engine raises
  /// it as it goes (see the keep rule in formatter.cpp).
  void SetKeep(uint64_t keep) noexcept { keep_ = keep; }
  void RaiseKeep(uint64_t by) noexcept { keep_ += by; }
  /// Characters that can be written at End() without growing (kept ones).
  size_t Room() const noexcept {
    const size_t free_bytes = cap_ - len_ - 1;
    const uint64_t wanted = keep_ - len_;
    return wanted < free_bytes ? static_cast<size_t>(wanted) : free_bytes;
  }
  /// True when more characters would still be kept than Room() allows.
  bool Clipped() const noexcept { return keep_ - len_ > cap_ - len_ - 1; }
  /// Makes Room() at least min(`chars`, what is still kept); false when
  /// memory cannot be obtained.
  [[nodiscard]] bool Reserve(uint64_t chars) noexcept;
  char* End() noexcept { return data_ + len_; }
  /// Accepts `chars` characters written at End() (at most Room()).
  void Commit(size_t chars) noexcept { len_ += chars; }
  /// Appends what is kept of `s[0..k)`; false when memory cannot be obtained.
  [[nodiscard]] bool Append(const char* s, size_t k) noexcept;
  /// Appends what is kept of `k` copies of `c`.
  [[nodiscard]] bool Fill(char c, size_t k) noexcept;
  /// Shortens the text to at most `chars` characters.
  void Cut(uint64_t chars) noexcept {
    if (chars < len_) len_ = static_cast<size_t>(chars);
  }
  /// Empties the sink, keeping its storage.
  void Clear() noexcept { len_ = 0; }

 private:
  char* data_;
  size_t len_;
  size_t cap_;     // bytes at data_, room for the NUL included
  uint64_t keep_;  // characters beyond this are dropped
  char inline_[kInlineBytes];
};

/// What one run of the engine consumed; used by tests and fuzzers.
struct EngineStats {
  unsigned arguments = 0;  ///< arguments taken from the list
};

/// Formats `format` with `args` into `out` (emptied first), as xvsnprintf
/// does: the number of characters produced when it is below `limit`, else -1
/// with the text cut to `limit` characters; -1 also for a refused
/// specification, a runtime formatting error or a failed allocation, with
/// the text appended before it kept. `format` must not be null. `args` is
/// copied, never consumed.
[[nodiscard]] int RunEngine(Sink& out, uint32_t limit, const char* format, va_list args,
                            EngineStats* stats = nullptr) noexcept;

/// The conversions in `format` as FormatNVARGS counts them: each run of '%'
/// of odd length followed by another character counts one. -1 for a null
/// format or one that ends in a run of odd length.
[[nodiscard]] long CountConversions(const char* format) noexcept;

/// sprintfn on a va_list: the same contract.
[[nodiscard]] int FormatIntoBuffer(char* buffer, unsigned int size, const char* format,
                                   va_list args) noexcept;

}  // namespace qx::formatting
