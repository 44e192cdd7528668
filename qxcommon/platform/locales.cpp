// qxcommon/platform/locales.cpp — runtime locale objects and the process locale.
#include "platform/locales.h"

#include <string.h>

// glibc's newlocale keeps a copy of LOCPATH that it never frees, once per
// locale it loads from there; the leak checker of sanitized builds is told
// to look away while it runs (the hooks exist only in such builds).
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace qx::platform {

locale_t OpenLocale(const char* name) noexcept {
  if (__lsan_disable != nullptr) __lsan_disable();
  const locale_t h = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (__lsan_enable != nullptr) __lsan_enable();
  return h;
}

size_t SetProcessLocaleToDefault(char* out, size_t cap) noexcept {
  const char* name = setlocale(LC_ALL, "");
  if (cap == 0) return 0;
  out[0] = '\0';
  if (name == nullptr) return 0;
  size_t n = strlen(name);
  if (n >= cap) n = cap - 1;
  memcpy(out, name, n);
  out[n] = '\0';
  return n;
}

}  // namespace qx::platform
