// qxcommon/files/retry.h — shared opening with waiting.
#pragma once

#include "platform/sharing.h"

namespace qx::files {

/// Tries SharedOpenFd at 0, 100, 200 ... ms while it fails with the sharing
/// violation, with a last try when `wait` ms have passed. The descriptor, or
/// -1 with *why (not null) telling the last failure.
[[nodiscard]] int OpenFdWithRetry(const char* path, const qx::platform::OpenRequest& req, int share,
                                  unsigned long wait, qx::platform::OpenFailure* why) noexcept;

/// The same with an fopen mode, as a stream.
[[nodiscard]] FILE* OpenWithRetry(const char* path, const char* mode, int share, unsigned long wait,
                                  qx::platform::OpenFailure* why) noexcept;

}  // namespace qx::files
