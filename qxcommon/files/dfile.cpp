// qxcommon/files/dfile.cpp — the file object.
//
// Every open goes through the shared opening (plain opens deny nothing), so
// other holders' denials are honoured as on Windows, streams are
// close-on-exec and a directory is never handed out as a stream. Paths
// arrive in Windows form and are translated only at the system call.
//
// Ownership: only the object that opened a stream closes it; copies are
// aliases. Closing it from two objects would free the stream twice.
#include <qxcommon/files.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/paths.h"

namespace {

bool Empty(const char* s) noexcept { return s == nullptr || s[0] == '\0'; }

}  // namespace

DFile::DFile() noexcept : stream(nullptr), owner(0) {}

DFile::DFile(const DFile& other) noexcept : stream(other.stream), owner(0) {}

DFile::~DFile() { (void)Close(); }

DFile& DFile::operator=(const DFile& other) noexcept {
  if (this == &other) return *this;
  (void)Close();
  stream = other.stream;
  owner = 0;
  return *this;
}

int DFile::Open(const char* path, const char* mode) noexcept { return SOpen(path, mode, QX_SH_DENYNO, 0); }

int DFile::SOpen(const char* path, const char* mode, int share, unsigned long wait) noexcept {
  if (Empty(path) || Empty(mode)) return 0;
  // A stream already open would be lost with its unwritten data, and its
  // sharing locks held until the process ends.
  (void)Close();
  stream = qxfsopen(path, mode, share, wait);
  owner = stream != nullptr ? 1 : 0;
  return stream != nullptr ? 1 : 0;
}

int DFile::Read(void* buffer, unsigned int n) noexcept {
  if (stream == nullptr) return 0;
  if (n > static_cast<unsigned int>(INT_MAX) || (buffer == nullptr && n != 0)) return -1;
  const size_t got = fread(buffer, 1, n, stream);
  if (got == n) return static_cast<int>(n);
  return ferror(stream) ? -1 : static_cast<int>(got);
}

int DFile::Write(const void* buffer, unsigned int n) noexcept {
  if (stream == nullptr) return 0;
  if (n > static_cast<unsigned int>(INT_MAX) || (buffer == nullptr && n != 0)) return -1;
  const size_t put = fwrite(buffer, 1, n, stream);
  if (put == n) return static_cast<int>(n);
  return ferror(stream) ? -1 : static_cast<int>(put);
}

int DFile::WriteString(const char* text) noexcept {
  if (text == nullptr) return 0;
  const size_t n = strlen(text);
  if (n > static_cast<size_t>(INT_MAX)) return -1;
  return Write(text, static_cast<unsigned int>(n));
}

int DFile::Seek(long offset, unsigned int origin) noexcept {
  if (stream == nullptr || origin > 2) return 0;
  static const int kOrigins[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  return fseek(stream, offset, kOrigins[origin]) == 0 ? 1 : 0;
}

int DFile::SeekToBegin() noexcept { return Seek(0, 0); }

int DFile::Flush() noexcept {
  if (stream == nullptr) return 0;
  return fflush(stream) == 0 ? 1 : 0;
}

int DFile::Close() noexcept {
  if (stream == nullptr) return 1;
  FILE* f = stream;
  const int owned = owner;
  // fclose releases the stream even when it reports an error, so the
  // pointer is never kept for a second close.
  stream = nullptr;
  owner = 0;
  if (owned == 0) return 1;
  return fclose(f) == 0 ? 1 : 0;
}

int DFile::Errno() noexcept {
  switch (errno) {
    case EPERM:
    case EACCES:
    case EISDIR:
    case EROFS:
      return 5;
    case ENOENT:
    case ENFILE:
    case ENOTDIR:
      return 2;
    case EIO:
    case EINVAL:
      return 10;
    case EBADF:
      return 6;
    case EMFILE:
      return 4;
    case ENOSPC:
      return 13;
    case EDEADLK:  // the sharing violation of a shared open
      return 11;
    default:
      return 1;
  }
}

int DFile::Rename(const char* from, const char* to) noexcept {
  if (Empty(from) || Empty(to)) return 0;
  const qx::platform::NativePath na(from);
  const qx::platform::NativePath nb(to);
  if (!na.ok() || !nb.ok()) {
    errno = ENAMETOOLONG;
    return 0;
  }
  const char* a = na.c_str();
  const char* b = nb.c_str();
  // An existing target is never replaced.
  if (renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) == 0) return 1;
  if (errno != EINVAL && errno != ENOSYS) return 0;
  // A file system without the flag: a hard link refuses an existing target
  // as well. Directories cannot be linked, so they are not renamed there.
  if (link(a, b) != 0) return 0;
  if (unlink(a) != 0) {
    const int e = errno;
    (void)unlink(b);
    errno = e;
    return 0;
  }
  return 1;
}

int DFile::Remove(const char* path) noexcept {
  if (Empty(path)) return 0;
  const qx::platform::NativePath p(path);
  if (!p.ok()) {
    errno = ENAMETOOLONG;
    return 0;
  }
  // unlink, not remove: a directory is never deleted.
  return unlink(p.c_str()) == 0 ? 1 : 0;
}
