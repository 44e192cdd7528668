// tests/support/counted_text.h — text as a container's owned data, counted.
//
// The containers copy and free their elements through virtual hooks; a test
// class that owns NUL-terminated text forwards its hooks here, and the counts
// show that every copy made was freed exactly once.
#pragma once

#include <string.h>

#include "frame/memory.h"

namespace qx::test {

struct Counts {
  long copies = 0;
  long frees = 0;
};

/// A copy of the text at `data` through the library's memory seam, counted;
/// null when memory fails (not counted).
inline void* CopyCountedText(const void* data, Counts& counts) {
  const size_t n = strlen(static_cast<const char*>(data)) + 1;
  void* p = qx::Malloc(n);
  if (p == nullptr) return nullptr;
  memcpy(p, data, n);
  ++counts.copies;
  return p;
}

/// Frees a copy made by CopyCountedText, counted.
inline void FreeCountedText(void* data, Counts& counts) {
  ++counts.frees;
  qx::Free(data);
}

}  // namespace qx::test
