// fuzz/path_buffers_fuzz.cpp — split, make, merge and fix in buffers of an
// exact size.
//
// Input: one size byte (0..255, plus a bit for up to 300), the first text up
// to a NUL, then the second. Every output buffer is a heap block of exactly
// the size given, so a write past it is an ASan report. Properties: make
// gives back a split path whose parts fit (or nothing when it does not fit
// the buffer); a merge that fits holds no
// doubled backslash; a fixed path has no "." or ".." component and fixing
// it again changes nothing.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include <qxcommon/files.h>

#include "support/fuzz_check.h"

namespace {

std::unique_ptr<char[]> Block(size_t n) { return std::unique_ptr<char[]>(new char[n == 0 ? 1 : n]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const unsigned int cap = data[0] + ((data[1] & 1) ? 45u : 0u);  // 0..300
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const size_t nul = rest.find('\0');
  const std::string a = rest.substr(0, nul);
  const std::string b = nul == std::string::npos ? std::string() : rest.substr(nul + 1);
  const std::string b0 = b.substr(0, b.find('\0'));

  // Split and make.
  char parts[QX_PARTS_SIZE];
  xSplitPath(a.c_str(), parts);
  auto out = Block(cap);
  xMakePath(out.get(), parts, cap);
  if (cap > 0) QX_FUZZ_CHECK(strlen(out.get()) < cap);
  bool cleared = true;
  for (char c : parts) cleared &= c == '\0';
  if (cap > 0 && (!cleared || a.empty())) {
    // The parts fit their fields: making them gives the path back, or
    // nothing when it does not fit the buffer.
    QX_FUZZ_CHECK(a.size() < cap ? a == out.get() : out.get()[0] == '\0');
  }

  // Merge.
  auto merged = Block(cap);
  const size_t al = a.size() < cap ? a.size() : (cap == 0 ? 0 : cap - 1);
  if (cap > 0) {
    memcpy(merged.get(), a.data(), al);
    merged.get()[al] = '\0';
    char* r = xMergePath(merged.get(), b0.c_str(), cap);
    if (r != nullptr) {
      QX_FUZZ_CHECK(strlen(r) < cap);
      QX_FUZZ_CHECK(strstr(r, "\\\\") == nullptr);
    } else {
      QX_FUZZ_CHECK(memcmp(merged.get(), a.data(), al) == 0 && merged.get()[al] == '\0');
    }
  }

  // Fix, twice.
  auto fixed = Block(cap);
  if (xFixPath(fixed.get(), a.c_str(), cap) == 1) {
    const std::string f = fixed.get();
    QX_FUZZ_CHECK(f.size() < cap);
    const size_t start = f[0] == '\\' ? 0 : 2;
    const std::string tail = f.substr(start) + "\\";
    QX_FUZZ_CHECK(tail.find("\\.\\") == std::string::npos);
    QX_FUZZ_CHECK(tail.find("\\..\\") == std::string::npos);
    QX_FUZZ_CHECK(tail.find("\\\\") == std::string::npos || tail == "\\\\");
    auto again = Block(cap);
    QX_FUZZ_CHECK(xFixPath(again.get(), f.c_str(), cap) == 1);
    QX_FUZZ_CHECK(f == again.get());
  } else if (cap > 0) {
    QX_FUZZ_CHECK(fixed.get()[0] == '\0' || a.empty());
  }
  return 0;
}
