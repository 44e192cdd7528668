// qxcommon/files/fileops.cpp — directories, existence, permissions, length
// and comparison of files named in Windows form.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qxcommon/files.h>

#include "frame/memory.h"
#include "platform/paths.h"
#include "platform/sharing.h"

namespace {

bool IsRegularFile(const char* path) {
  const qx::platform::NativePath native(path);
  struct stat st {};
  return native.ok() && stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int CreateSubDirs(const char* path) {
  if (path == nullptr || path[0] == '\0') return 6;
  const size_t len = strlen(path);
  char* prefix = static_cast<char*>(qx::Malloc(len + 1));
  if (prefix == nullptr) return 0;  // nothing can be created; the opener reports it
  for (size_t i = 0; i < len; ++i) {
    if (path[i] != '\\' || i == 0) continue;
    memcpy(prefix, path, i);
    prefix[i] = '\0';
    const qx::platform::NativePath native(prefix);
    if (native.ok()) (void)mkdir(native.c_str(), 0777);
  }
  qx::Free(prefix);
  return 0;
}

FILE* FOpenWithTranslate(const char* path, const char* mode) {
  if (path == nullptr || path[0] == '\0' || mode == nullptr || mode[0] == '\0') return nullptr;
  const CCPath p(path);
  FILE* f = nullptr;
  if (IsRegularFile(p)) f = qx::platform::SharedOpen(p, mode, qx::platform::kShareDenyNone);
  if (f == nullptr && (mode[0] == 'w' || mode[0] == 'a')) {
    CreateSubDirs(p);
    f = qx::platform::SharedOpen(p, mode, qx::platform::kShareDenyNone);
  }
  return f;
}

int Exist(const char* path) { return CCPath(path).Exists() ? 1 : 0; }

int Writable(const char* path) { return CCPath(path).IsWritable() ? 1 : 0; }

int MakeWritable(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  const CCPath p(path);
  const qx::platform::NativePath native(p);
  struct stat st {};
  if (!native.ok() || stat(native.c_str(), &st) != 0) return 0;
  // Clearing "read-only" means: the owner may write. Group and other access
  // stay as they were, so shared settings stay readable to other accounts.
  return chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? 1 : 0;
}

int TruncateFile(const char* path, long length) {
  if (path == nullptr || length < 0) return 0;
  // Opened like any writer, so a holder that denies writers is honoured.
  qx::platform::OpenRequest req;
  req.read = req.write = true;
  qx::platform::OpenFailure why = qx::platform::OpenFailure::kNone;
  const int fd = qx::platform::SharedOpenFd(path, req, qx::platform::kShareDenyNone, &why);
  if (fd < 0) return 0;
  int rc;
  do {
    rc = ftruncate(fd, static_cast<off_t>(length));
  } while (rc != 0 && errno == EINTR);
  close(fd);
  return rc == 0 ? 1 : 0;
}

int FileCompare(const char* path1, const char* path2) {
  if (path1 == nullptr || path1[0] == '\0' || path2 == nullptr || path2[0] == '\0') return 0;
  FILE* a = qx::platform::SharedOpen(path1, "rb", qx::platform::kShareDenyNone);
  if (a == nullptr) return 0;
  FILE* b = qx::platform::SharedOpen(path2, "rb", qx::platform::kShareDenyNone);
  if (b == nullptr) {
    fclose(a);
    return 0;
  }
  char ba[4096], bb[4096];
  int same = 1;
  for (;;) {
    const size_t na = fread(ba, 1, sizeof ba, a);
    const size_t nb = fread(bb, 1, sizeof bb, b);
    if (na != nb || memcmp(ba, bb, na) != 0) {
      same = 0;
      break;
    }
    if (na < sizeof ba) {
      // Both ended together, unless one of them failed to read.
      if (ferror(a) || ferror(b)) same = 0;
      break;
    }
  }
  fclose(a);
  fclose(b);
  return same;
}
