// qxcommon/files/shopen.cpp — opening with sharing and waiting, and rolling files.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qxcommon/files.h>

#include "files/retry.h"
#include "platform/paths.h"
#include "platform/sharing.h"
#include "platform/threads.h"

using qx::platform::OpenFailure;

namespace qx::files {

int OpenFdWithRetry(const char* path, const qx::platform::OpenRequest& req, int share, unsigned long wait,
                    OpenFailure* why) noexcept {
  unsigned long remaining = wait;
  for (;;) {
    const int fd = qx::platform::SharedOpenFd(path, req, share, why);
    if (fd >= 0 || *why != OpenFailure::kSharing) return fd;
    const unsigned long step = remaining < 100 ? remaining : 100;
    if (step == 0) return -1;
    qx::platform::SleepMs(static_cast<uint32_t>(step));
    remaining -= step;  // the try after the last sleep is made at the deadline
  }
}

FILE* OpenWithRetry(const char* path, const char* mode, int share, unsigned long wait,
                    OpenFailure* why) noexcept {
  qx::platform::OpenRequest req;
  char fdmode[4];
  if (!qx::platform::ParseOpenMode(mode, &req, fdmode)) {
    *why = OpenFailure::kOther;
    errno = EINVAL;
    return nullptr;
  }
  const int fd = OpenFdWithRetry(path, req, share, wait, why);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, fdmode);
  if (f == nullptr) {
    close(fd);
    *why = OpenFailure::kOther;
  }
  return f;
}

}  // namespace qx::files

namespace {

// How long a roll waits for writers that hold the file open.
constexpr unsigned long kRollWait = 1000;

bool Empty(const char* s) { return s == nullptr || s[0] == '\0'; }

// Moves `path` aside to `path`.old when it is larger than `max`. Two
// processes sharing a log both see it oversized; the check is therefore
// repeated under a lock that refuses everybody else (writers and other
// rollers alike), so only
// the first one rolls and the second finds the fresh file. false only when
// the file is oversized and cannot be moved.
bool RollIfLarge(const char* path, long max) {
  const qx::platform::NativePath native(path);
  struct stat st {};
  if (!native.ok() || stat(native.c_str(), &st) != 0 || !(st.st_size > static_cast<off_t>(max))) return true;

  qx::platform::OpenRequest req;
  req.read = true;
  OpenFailure why = OpenFailure::kNone;
  const int fd = qx::files::OpenFdWithRetry(path, req, qx::platform::kShareDenyReadWrite, kRollWait, &why);
  if (fd < 0) return why == OpenFailure::kNotFound;  // already rolled away by someone else
  bool ok = true;
  if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(max)) {
    CCString old;
    if (old.Copy(path) != 0 || old.Concat(".old") != 0) {
      ok = false;
    } else {
      // rename replaces an older generation in one step: no moment without
      // either file, and no second roller removing what the first rolled.
      const qx::platform::NativePath target(old);
      ok = target.ok() && rename(native.c_str(), target.c_str()) == 0;
    }
  }
  close(fd);
  return ok;
}

}  // namespace

FILE* qxfsopen(const char* path, const char* mode, int share, unsigned long wait) {
  if (Empty(path) || Empty(mode)) return nullptr;
  OpenFailure why = OpenFailure::kNone;
  return qx::files::OpenWithRetry(path, mode, share, wait, &why);
}

FILE* FSOpenWithTranslate(const char* path, const char* mode, int share, unsigned long wait) {
  if (Empty(path) || Empty(mode)) return nullptr;
  const CCPath p(path);
  OpenFailure why = OpenFailure::kNone;
  FILE* f = qx::files::OpenWithRetry(p, mode, share, wait, &why);
  // Only a missing directory is mended by creating it; after a sharing
  // time-out a second wait would only double the delay.
  if (f == nullptr && why == OpenFailure::kNotFound && (mode[0] == 'w' || mode[0] == 'a')) {
    CreateSubDirs(p);
    f = qx::files::OpenWithRetry(p, mode, share, wait, &why);
  }
  return f;
}

FILE* FOpenRolling(const char* path, const char* mode, long maxSize) {
  if (Empty(path) || Empty(mode)) return nullptr;
  if (!RollIfLarge(path, maxSize)) return nullptr;
  // A roller in another process refuses writers for a moment; wait for it.
  OpenFailure why = OpenFailure::kNone;
  return qx::files::OpenWithRetry(path, mode, qx::platform::kShareDenyNone, kRollWait, &why);
}
