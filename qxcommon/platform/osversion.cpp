// qxcommon/platform/osversion.cpp
#include "platform/osversion.h"

#include <string.h>
#include <sys/utsname.h>

#include <atomic>

namespace qx::platform {
namespace {

// Reads the kernel release through uname and parses its leading numbers, unless a replacement
// source is installed, which then fills the record alone. The source pointer is the only shared
// state; its release store pairs with the acquire load in GetOsVersion.
std::atomic<bool (*)(OsVersion*) noexcept> g_source{nullptr};

// Digits into a 32-bit number, saturating; advances `p`.
uint32_t Number(const char*& p) noexcept {
  uint64_t n = 0;
  while (*p >= '0' && *p <= '9') {
    n = n * 10 + static_cast<uint64_t>(*p - '0');
    // Clamping at each digit keeps the 64-bit product from overflowing however long the run:
    // "4294967296" gives 4294967295.
    if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
    ++p;
  }
  return static_cast<uint32_t>(n);
}

}  // namespace

bool ParseKernelRelease(const char* release, OsVersion* v) noexcept {
  // Checked before anything is written, so a refused release leaves the record untouched.
  if (release == nullptr || v == nullptr || !(*release >= '0' && *release <= '9')) return false;
  *v = OsVersion{};
  v->platform = kPlatformLinux;
  const char* p = release;
  v->major = Number(p);
  // A dot counts only when a digit follows; "6.x" stops with minor and build at 0.
  if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
    ++p;
    v->minor = Number(p);
    if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
      ++p;
      v->build = Number(p);
    }
  }
  return true;
}

bool GetOsVersion(OsVersion* v) noexcept {
  if (v == nullptr) return false;
  if (auto f = g_source.load(std::memory_order_acquire)) return f(v);
  utsname u{};
  if (uname(&u) != 0) return false;
  return ParseKernelRelease(u.release, v);
}

namespace testing {

void SetOsVersionSource(bool (*source)(OsVersion*) noexcept) noexcept {
  g_source.store(source, std::memory_order_release);
}

}  // namespace testing
}  // namespace qx::platform
