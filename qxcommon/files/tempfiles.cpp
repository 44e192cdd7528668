// qxcommon/files/tempfiles.cpp — the temporary directory and fresh names in it.
//
// Temporary names are created later by the caller, often in a directory
// every account can write; a guessable name would let another account plant
// a link there first. The suffix is therefore random (getrandom), not a
// counter.
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <qxcommon/files.h>

#include "frame/memory.h"
#include "platform/paths.h"

namespace {

// The temporary directory in Windows form with one trailing backslash, in a
// block from the seam (null when memory is out).
char* TempDirectory() {
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
  size_t len = strlen(dir);
  while (len > 1 && (dir[len - 1] == '/' || dir[len - 1] == '\\')) --len;
  char* out = static_cast<char*>(qx::Malloc(len + 2));
  if (out == nullptr) return nullptr;
  memcpy(out, dir, len);
  if (!(len == 1 && (dir[0] == '/' || dir[0] == '\\'))) out[len++] = '\\';
  out[len] = '\0';
  qx::platform::ToLibraryForm(out);
  return out;
}

bool IsDirectory(const char* path) {
  const qx::platform::NativePath native(path);
  struct stat st {};
  return native.ok() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const char* path) {
  const qx::platform::NativePath native(path);
  struct stat st {};
  return !native.ok() || lstat(native.c_str(), &st) == 0;  // unreachable counts as taken
}

}  // namespace

unsigned int xGetTempPath(char* buffer, unsigned int size) {
  if (buffer == nullptr) return 0;
  if (size > 0) buffer[0] = '\0';
  char* dir = TempDirectory();
  if (dir == nullptr) return 0;
  const size_t len = strlen(dir);
  unsigned int rc;
  if (len + 1 <= size) {
    memcpy(buffer, dir, len + 1);
    rc = static_cast<unsigned int>(len);
  } else {
    rc = static_cast<unsigned int>(len + 1);
  }
  qx::Free(dir);
  return rc;
}

char* GenerateTempFilename(char* out, const char* directory, const char* subdirectory, unsigned int size) {
  if (out == nullptr || size == 0) return nullptr;
  CCString dir;
  if (directory != nullptr && subdirectory != nullptr) {
    if (dir.Copy(directory) != 0 || dir.Concat(subdirectory) != 0) return nullptr;
    qx::platform::ToLibraryForm(dir.GetPointer());
  }
  if (dir.Length() == 0 || !IsDirectory(dir)) {
    char* tmp = TempDirectory();
    if (tmp == nullptr) return nullptr;
    const long rc = dir.Copy(tmp);
    qx::Free(tmp);
    if (rc != 0) return nullptr;
  } else if (dir.GetCharAt(dir.Length() - 1) != '\\') {
    if (dir.Concat("\\") != 0) return nullptr;
  }
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char random[10];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return nullptr;
    char suffix[2 + sizeof random];
    suffix[0] = 'T';
    for (size_t i = 0; i < sizeof random; ++i) suffix[1 + i] = kDigits[random[i] & 31];
    suffix[1 + sizeof random] = '\0';
    CCString name;
    if (name.Copy(dir) != 0 || name.Concat(suffix) != 0) return nullptr;
    if (Exists(name)) continue;
    const size_t n = name.Length() < size - 1 ? name.Length() : size - 1;
    memcpy(out, static_cast<const char*>(name), n);
    out[n] = '\0';
    return out;
  }
  return nullptr;
}
