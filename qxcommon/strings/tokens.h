// qxcommon/strings/tokens.h — tokenizing with a per-thread position.
#pragma once

namespace qx {

/// strtok with its position kept per thread (never shared between threads):
/// `text` starts a new tokenizing, null continues the calling thread's last
/// one. Null when `delims` or `context` is null, when there is no further
/// token, or when there is nothing to continue. `context` is not used beyond
/// that check; the position stays per thread as the runtime's strtok keeps it.
[[nodiscard]] char* ThreadStrtok(char* text, const char* delims, char** context) noexcept;

}  // namespace qx
