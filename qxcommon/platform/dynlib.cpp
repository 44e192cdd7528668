// qxcommon/platform/dynlib.cpp
#include "platform/dynlib.h"
#include "platform/paths.h"

#include <dlfcn.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

namespace qx::platform {
namespace {

constexpr size_t kPathBytes = PATH_MAX;
constexpr char kSuffix[] = ".so";

// Appends `s` to `out` of kPathBytes; false when it does not fit.
bool Add(char* out, size_t& len, const char* s, size_t k) {
  if (len + k >= kPathBytes) return false;
  memcpy(out + len, s, k);
  len += k;
  out[len] = '\0';
  return true;
}

// The executable's directory with its trailing '/', or false.
bool ExecutableDirectory(char* out, size_t& len) {
  const ssize_t n = readlink("/proc/self/exe", out, kPathBytes - 1);
  if (n <= 0) return false;
  size_t end = static_cast<size_t>(n);
  while (end > 0 && out[end - 1] != '/') --end;
  if (end == 0) return false;
  len = end;
  out[len] = '\0';
  return true;
}

void* Load(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }

// dir + prefix + base + ".so", loaded; null when it does not fit or load.
void* Try(const char* dir, size_t dir_len, const char* prefix, const char* base) {
  char file[kPathBytes];
  size_t len = 0;
  file[0] = '\0';
  if (!Add(file, len, dir, dir_len) || !Add(file, len, prefix, strlen(prefix)) ||
      !Add(file, len, base, strlen(base)) || !Add(file, len, kSuffix, sizeof kSuffix - 1)) {
    return nullptr;
  }
  return Load(file);
}

}  // namespace

void* OpenLibrary(const char* name) noexcept {
  if (name == nullptr || *name == '\0') return nullptr;
  if (strchr(name, '/') != nullptr || strchr(name, '\\') != nullptr ||
      (name[0] != '\0' && name[1] == ':')) {
    char path[kPathBytes];
    if (!TranslatePath(name, path, sizeof path)) return nullptr;
    const size_t len = strlen(path);
    size_t dir_len = len;
    while (dir_len > 0 && path[dir_len - 1] != '/') --dir_len;
    if (dir_len == len) return nullptr;  // a directory, not a library
    if (void* h = Try(path, len, "", "")) return h;
    return Try(path, dir_len, "lib", path + dir_len);
  }
  char dir[kPathBytes];
  size_t dir_len = 0;
  const bool have_dir = ExecutableDirectory(dir, dir_len);
  static const char* const kPrefixes[] = {"", "lib"};
  for (const char* prefix : kPrefixes) {
    if (have_dir) {
      if (void* h = Try(dir, dir_len, prefix, name)) return h;
    }
    // A bare file name: the loader searches its own directories only.
    if (void* h = Try("", 0, prefix, name)) return h;
  }
  return nullptr;
}

void* FindSymbol(void* library, const char* symbol) noexcept {
  if (library == nullptr || symbol == nullptr) return nullptr;
  return dlsym(library, symbol);
}

bool CloseLibrary(void* library) noexcept { return library != nullptr && dlclose(library) == 0; }

}  // namespace qx::platform
