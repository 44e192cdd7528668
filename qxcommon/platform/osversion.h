// qxcommon/platform/osversion.h — the operating system's version.
//
// The record carries what a host description needs: the platform family,
// major and minor version, build number and service-pack text. On Linux the
// family is kPlatformLinux and the numbers come from the kernel release
// ("6.1.0-18-amd64": 6, 1, build 0).
#pragma once

#include <stdint.h>

namespace qx::platform {

inline constexpr uint32_t kPlatformWin32s = 0;
inline constexpr uint32_t kPlatformWindows = 1;
inline constexpr uint32_t kPlatformNT = 2;
inline constexpr uint32_t kPlatformLinux = 0x100;

struct OsVersion {
  uint32_t platform;
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  char servicePack[128];
};

/// Fills `v`; false when the version cannot be read.
[[nodiscard]] bool GetOsVersion(OsVersion* v) noexcept;

/// Reads "major[.minor[.build]]..." from a kernel release into `v` (a Linux
/// record); false when it does not start with a number.
[[nodiscard]] bool ParseKernelRelease(const char* release, OsVersion* v) noexcept;

namespace testing {

/// Replaces the version source (null restores uname).
void SetOsVersionSource(bool (*source)(OsVersion*) noexcept) noexcept;

}  // namespace testing
}  // namespace qx::platform
