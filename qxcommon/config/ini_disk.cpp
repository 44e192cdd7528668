// qxcommon/config/ini_disk.cpp — reading, replacing and stamping files.
#include "config/ini_disk.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/retry.h"
#include "platform/paths.h"
#include "platform/sharing.h"

namespace qx {
namespace {

constexpr size_t kPathRoom = PATH_MAX;

void FillStamp(const struct stat& st, IniStamp* stamp) {
  stamp->exists = true;
  stamp->sec = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp->nsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp->size = static_cast<uint64_t>(st.st_size);
  stamp->ino = static_cast<uint64_t>(st.st_ino);
  stamp->dev = static_cast<uint64_t>(st.st_dev);
}

IniOpen Classify(int fd, IniHandle* h) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return IniOpen::kFailed;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return IniOpen::kDirectory;
  }
  h->fd = fd;
  return IniOpen::kOk;
}

bool WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Removes temporaries of `base` left in `dir` by a writer that died before
// its rename. Only a holder of the file's exclusive open writes them, and it
// removes or renames its own before letting go; so while we hold that open,
// every one there is stale.
void RemoveStaleTemporaries(const char* dir, const char* base) {
  const size_t lb = strlen(base);
  DIR* d = opendir(dir);
  if (d == nullptr) return;
  const int dfd = dirfd(d);
  for (const dirent* e; (e = readdir(d)) != nullptr;) {
    const char* n = e->d_name;
    if (n[0] != '.' || strncmp(n + 1, base, lb) != 0 || n[1 + lb] != '.' || strlen(n) != lb + 8) continue;
    bool suffix = true;
    for (const char* p = n + lb + 2; *p != '\0'; ++p) {
      if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9'))) suffix = false;
    }
    if (suffix) unlinkat(dfd, n, 0);
  }
  closedir(d);
}

// Settings files are opened through the library's shared opening, so other
// holders' sharing modes are honoured and a busy file is waited for.
constexpr unsigned long kShareWait = 10000;

IniOpen OpenShared(const char* path, bool update, IniHandle* h) {
  platform::OpenRequest req;
  req.read = true;
  req.write = update;
  req.create = update;
  platform::OpenFailure why = platform::OpenFailure::kNone;
  const int fd = files::OpenFdWithRetry(
      path, req, update ? platform::kShareDenyReadWrite : platform::kShareDenyWrite, kShareWait, &why);
  if (fd < 0) {
    if (why == platform::OpenFailure::kNotFound) return update ? IniOpen::kFailed : IniOpen::kMissing;
    return errno == EISDIR ? IniOpen::kDirectory : IniOpen::kFailed;
  }
  return Classify(fd, h);
}

}  // namespace

IniOpen OpenForReading(const char* path, IniHandle* h) noexcept {
  return OpenShared(path, false, h);
}

IniOpen OpenForUpdate(const char* path, IniHandle* h) noexcept {
  return OpenShared(path, true, h);
}

void CloseIniHandle(IniHandle* h) noexcept {
  if (h->fd >= 0) close(h->fd);
  h->fd = -1;
}

bool StampOfPath(const char* path, IniStamp* stamp) noexcept {
  *stamp = IniStamp{};
  char sys[kPathRoom];
  if (!platform::TranslatePath(path, sys, sizeof sys)) return false;
  struct stat st;
  if (stat(sys, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  FillStamp(st, stamp);
  return true;
}

bool StampOfSystemPath(const char* sys, IniStamp* stamp) noexcept {
  *stamp = IniStamp{};
  struct stat st;
  if (stat(sys, &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  FillStamp(st, stamp);
  return true;
}

bool StampOfFd(int fd, IniStamp* stamp) noexcept {
  *stamp = IniStamp{};
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  FillStamp(st, stamp);
  return true;
}

bool IsDirectoryPath(const char* path) noexcept {
  char sys[kPathRoom];
  if (!platform::TranslatePath(path, sys, sizeof sys)) return false;
  struct stat st;
  return stat(sys, &st) == 0 && S_ISDIR(st.st_mode);
}

int ReadWholeFile(int fd, ByteBuffer& out) noexcept {
  if (lseek(fd, 0, SEEK_SET) < 0) return 2;
  struct stat st;
  if (fstat(fd, &st) == 0 && st.st_size > 0 &&
      !out.Reserve(static_cast<size_t>(st.st_size) + 1)) {
    return 1;
  }
  for (;;) {
    if (out.room() < 4096 && !out.Reserve(65536)) return 1;
    const ssize_t r = read(fd, out.end(), out.room());
    if (r < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    if (r == 0) return 0;
    out.Grow(static_cast<size_t>(r));
  }
}

int ReplaceFileContent(const char* path, int held_fd, const ByteBuffer& bytes,
                       IniStamp* stamp) noexcept {
  char sys[kPathRoom];
  if (!platform::TranslatePath(path, sys, sizeof sys)) return 2;
  const char* slash = strrchr(sys, '/');
  const char* base = slash != nullptr ? slash + 1 : sys;
  char dir[kPathRoom];
  if (slash == nullptr) {
    strcpy(dir, ".");
  } else if (slash == sys) {
    strcpy(dir, "/");
  } else {
    memcpy(dir, sys, static_cast<size_t>(slash - sys));
    dir[slash - sys] = '\0';
  }
  // The temporary lies beside the file, so the rename never crosses file
  // systems; the leading dot keeps it out of ordinary listings.
  RemoveStaleTemporaries(dir, base);
  char temp[kPathRoom];
  const int n = snprintf(temp, sizeof temp, "%s/.%s.XXXXXX", dir, base);
  if (n < 0 || static_cast<size_t>(n) >= sizeof temp) return 2;
  const int fd = mkostemp(temp, O_CLOEXEC);
  if (fd < 0) return 2;
  struct stat held;
  bool ok = fstat(held_fd, &held) == 0 && fchmod(fd, held.st_mode & 07777) == 0 &&
            WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0 && StampOfFd(fd, stamp);
  if (ok) ok = rename(temp, sys) == 0;
  // The data were synced before the rename: a late close error changes
  // nothing on the disk.
  close(fd);
  if (!ok) {
    unlink(temp);
    return 2;
  }
  const int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 2;
  const int synced = fsync(dfd);
  const int why = errno;
  close(dfd);
  // Some file systems cannot sync a directory at all; that is no failure.
  if (synced != 0 && why != EINVAL && why != EROFS) return 2;
  return 0;
}

bool NormalisedIniKey(const char* path, CCString& key) noexcept {
  char sys[kPathRoom];
  if (!platform::TranslatePath(path, sys, sizeof sys)) return false;
  // Drop repeated slashes and "." components, so two spellings of one path
  // share one record.
  char* w = sys;
  const char* r = sys;
  while (*r != '\0') {
    if (*r == '/' && w > sys && w[-1] == '/') { ++r; continue; }
    if (*r == '.' && (r == sys || r[-1] == '/') && r[1] == '/') {
      r += 2;
      continue;
    }
    *w++ = *r++;
  }
  *w = '\0';
  return key.Copy(sys) == 0;
}

}  // namespace qx
