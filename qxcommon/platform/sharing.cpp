// qxcommon/platform/sharing.cpp
#include "platform/sharing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace qx::platform {
namespace {

thread_local int t_last_error = 0;

// Far past the end of any real file, so the marker locks never meet a
// program locking the data itself.
constexpr off_t kMarkerBase = static_cast<off_t>(INT64_MAX - 64);
constexpr off_t kGuard = kMarkerBase;
constexpr off_t kHaveRead = kMarkerBase + 1;
constexpr off_t kHaveWrite = kMarkerBase + 2;
constexpr off_t kDenyRead = kMarkerBase + 3;
constexpr off_t kDenyWrite = kMarkerBase + 4;

// Opens whose file keeps vanishing under them report it in use after this
// many tries.
constexpr int kMaxReopen = 64;

int SetLock(int fd, short type, off_t at, bool wait) noexcept {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  int rc;
  do {
    rc = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// True when another open file description holds a lock on the byte.
bool HeldElsewhere(int fd, off_t at) noexcept {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: be safe
  return fl.l_type != F_UNLCK;
}

int WindowsError(int e) noexcept {
  switch (e) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES: case EPERM: case EISDIR: case EROFS: case ELOOP: return 5;
    case EDEADLK: return 32;
    default: return 31;
  }
}

int Fail(OpenFailure* why, OpenFailure what, int e) noexcept {
  if (why != nullptr) *why = what;
  errno = e;
  t_last_error = what == OpenFailure::kSharing ? 32 : WindowsError(e);
  return -1;
}

}  // namespace

bool ParseOpenMode(const char* mode, OpenRequest* req, char* fdmode) noexcept {
  if (mode == nullptr || req == nullptr || fdmode == nullptr) return false;
  OpenRequest r;
  const char base = mode[0];
  if (base == 'r') {
    r.read = true;
  } else if (base == 'w') {
    r.write = r.create = r.truncate = true;
  } else if (base == 'a') {
    r.write = r.create = r.append = true;
  } else {
    return false;
  }
  bool plus = false;
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    switch (*m) {
      case '+': plus = true; break;
      case 'x': r.exclusive = true; break;
      case 'b': case 't': case 'c': case 'n': case 'e': break;
      default: return false;
    }
  }
  if (plus) r.read = r.write = true;
  if (r.exclusive && !r.create) return false;
  *req = r;
  fdmode[0] = base;
  fdmode[1] = plus ? '+' : '\0';
  fdmode[2] = '\0';
  return true;
}

int SharedOpenFd(const char* path, const OpenRequest& req, int share, OpenFailure* why) noexcept {
  if (why != nullptr) *why = OpenFailure::kNone;
  bool deny_read = false, deny_write = false;
  switch (share) {
    case kShareDenyReadWrite: deny_read = deny_write = true; break;
    case kShareDenyWrite: deny_write = true; break;
    case kShareDenyRead: deny_read = true; break;
    case kShareDenyNone: break;
    default: return Fail(why, OpenFailure::kOther, EINVAL);
  }
  if (!req.read && !req.write) return Fail(why, OpenFailure::kOther, EINVAL);
  const NativePath native(path);
  if (!native.ok()) {
    return Fail(why, OpenFailure::kOther, path == nullptr || path[0] == '\0' ? ENOENT : ENAMETOOLONG);
  }

  int extra = O_CLOEXEC | O_NOCTTY;
  if (req.create) extra |= O_CREAT;
  if (req.exclusive) extra |= O_EXCL;
  if (req.append) extra |= O_APPEND;
  if (req.nofollow) extra |= O_NOFOLLOW;
  const int wanted = req.read && req.write ? O_RDWR : req.write ? O_WRONLY : O_RDONLY;

  for (int attempt = 0; attempt < kMaxReopen; ++attempt) {
    // Read-write underneath whenever allowed: recording needs a readable
    // descriptor and the guard a writable one.
    int fd = open(native.c_str(), O_RDWR | extra, 0666);
    if (fd < 0 && wanted != O_RDWR && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY || errno == EISDIR)) {
      fd = open(native.c_str(), wanted | extra, 0666);
    }
    if (fd < 0) {
      const int e = errno;
      Fail(why, e == ENOENT ? OpenFailure::kNotFound : OpenFailure::kOther, e);
      // A file that would be created is missing only when its directory is.
      if (e == ENOENT && req.create) t_last_error = 3;
      return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
      close(fd);
      return Fail(why, OpenFailure::kOther, e);
    }
    const int acc = fcntl(fd, F_GETFL) & O_ACCMODE;
    const bool can_read = acc == O_RDONLY || acc == O_RDWR;
    const bool can_write = acc == O_WRONLY || acc == O_RDWR;

    // A file system without record locks (some network and FUSE mounts)
    // cannot keep sharing modes at all; its files open as if shared with
    // everybody, rather than never.
    if (SetLock(fd, can_write ? F_WRLCK : F_RDLCK, kGuard, true) != 0) {
      if (req.truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        const int e = errno;
        close(fd);
        return Fail(why, OpenFailure::kOther, e);
      }
      t_last_error = 0;
      return fd;
    }
    // Record first, then check: even without the guard's exclusion (two
    // read-only descriptors), two conflicting opens can then both fail but
    // never both succeed.
    if (can_read) {
      bool recorded = true;
      if (req.read) recorded &= SetLock(fd, F_RDLCK, kHaveRead, false) == 0;
      if (req.write) recorded &= SetLock(fd, F_RDLCK, kHaveWrite, false) == 0;
      if (deny_read) recorded &= SetLock(fd, F_RDLCK, kDenyRead, false) == 0;
      if (deny_write) recorded &= SetLock(fd, F_RDLCK, kDenyWrite, false) == 0;
      if (!recorded) {  // a marker held exclusively by a foreign locker
        close(fd);
        return Fail(why, OpenFailure::kSharing, EDEADLK);
      }
    }
    const bool conflict = (req.read && HeldElsewhere(fd, kDenyRead)) ||
                          (req.write && HeldElsewhere(fd, kDenyWrite)) ||
                          (deny_read && HeldElsewhere(fd, kHaveRead)) ||
                          (deny_write && HeldElsewhere(fd, kHaveWrite));
    (void)SetLock(fd, F_UNLCK, kGuard, false);
    if (conflict) {
      close(fd);  // drops every marker of this description
      return Fail(why, OpenFailure::kSharing, EDEADLK);
    }

    // The file may have been unlinked or replaced between our open and our
    // locks; holding a lock on it would then exclude nobody.
    struct stat now {};
    if (fstat(fd, &st) != 0 || st.st_nlink == 0 || stat(native.c_str(), &now) != 0 ||
        now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      close(fd);
      continue;
    }
    if (req.truncate && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
      const int e = errno;
      close(fd);
      return Fail(why, OpenFailure::kOther, e);
    }
    t_last_error = 0;
    return fd;
  }
  // Other openers kept taking the file and leaving (removing it) between
  // our open and our check: it is in use, so a sharing violation, which
  // callers that wait try again; never a failure of its own kind.
  return Fail(why, OpenFailure::kSharing, EDEADLK);
}

FILE* SharedOpen(const char* path, const char* mode, int share, OpenFailure* why) noexcept {
  OpenRequest req;
  char fdmode[4];
  if (!ParseOpenMode(mode, &req, fdmode)) {
    Fail(why, OpenFailure::kOther, EINVAL);
    return nullptr;
  }
  const int fd = SharedOpenFd(path, req, share, why);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, fdmode);
  if (f == nullptr) {
    const int e = errno;
    close(fd);
    Fail(why, OpenFailure::kOther, e);
  }
  return f;
}

int LastError() noexcept { return t_last_error; }

void SetLastError(int code) noexcept { t_last_error = code; }

}  // namespace qx::platform
