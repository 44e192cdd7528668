// qxcommon/platform/debugout.cpp — the debugger channel.
#include "platform/debugout.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace qx::platform {
namespace {

// Read afresh on each call, so a debugger attached or detached later is noticed. An unreadable
// status file counts as not traced.
bool BeingTraced() {
  FILE* f = fopen("/proc/self/status", "r");
  if (f == nullptr) return false;
  char line[256];
  bool traced = false;
  while (fgets(line, sizeof line, f) != nullptr) {
    if (strncmp(line, "TracerPid:", 10) == 0) {
      // strtol skips the blank after the colon: "TracerPid:\t0" gives 0, not traced.
      traced = strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  fclose(f);
  return traced;
}

// A partial write is continued from where it stopped. An error other than EINTR drops the rest
// silently, since DebugOutput has no result to report it in.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
}

}  // namespace

void DebugOutput(const char* text) noexcept {
  if (text == nullptr) return;
  const size_t n = strlen(text);
  const char* file = getenv("QXCOMMON_DEBUG_OUTPUT");
  if (file != nullptr && *file != '\0') {
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    // No fallback to standard error here: once a file is named, text it cannot take is lost.
    if (fd < 0) return;
    WriteAll(fd, text, n);
    close(fd);
    return;
  }
  if (BeingTraced()) WriteAll(2, text, n);
}

}  // namespace qx::platform
