// qxcommon/platform/module.cpp
#include "platform/module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace qx::platform {
namespace {

std::atomic<const char*> g_exe_override{nullptr};

// The address LibraryModule() hands out: unique to this library and never
// a dlopen handle.
const char g_library_tag = 0;

size_t CopyName(const char* name, size_t len, char* out, size_t cap) noexcept {
  if (len == 0 || len + 1 > cap) {
    if (cap > 0) out[0] = '\0';
    return 0;
  }
  for (size_t i = 0; i < len; ++i) out[i] = name[i] == '/' ? '\\' : name[i];
  out[len] = '\0';
  return len;
}

size_t ExecutableName(char* out, size_t cap) noexcept {
  if (const char* o = g_exe_override.load(std::memory_order_acquire)) return CopyName(o, strlen(o), out, cap);
  // readlink neither terminates nor says whether it cut the name; a buffer
  // one byte larger than any path tells a cut name from a whole one.
  char full[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", full, sizeof full);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof full) return CopyName("", 0, out, cap);
  return CopyName(full, static_cast<size_t>(n), out, cap);
}

}  // namespace

void* LibraryModule() noexcept { return const_cast<char*>(&g_library_tag); }

size_t ModuleFileName(void* module, char* out, size_t cap) noexcept {
  if (out == nullptr) return 0;
  if (module == nullptr) return ExecutableName(out, cap);
  link_map* map = nullptr;
  if (module == LibraryModule()) {
    Dl_info info{};
    if (dladdr1(reinterpret_cast<void*>(&ModuleFileName), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0)
      map = nullptr;
  } else if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0) {
    map = nullptr;
  }
  if (map == nullptr) return CopyName("", 0, out, cap);
  // The program itself has an empty name in the link map.
  if (map->l_name == nullptr || map->l_name[0] == '\0') return ExecutableName(out, cap);
  if (map->l_name[0] == '/') return CopyName(map->l_name, strlen(map->l_name), out, cap);
  // Loaded under a relative name: resolve it while the directory it was
  // relative to is most likely still current.
  char full[PATH_MAX];
  if (realpath(map->l_name, full) == nullptr) return CopyName("", 0, out, cap);
  return CopyName(full, strlen(full), out, cap);
}

namespace testing {

void SetExecutablePath(const char* path) noexcept { g_exe_override.store(path, std::memory_order_release); }

}  // namespace testing
}  // namespace qx::platform
