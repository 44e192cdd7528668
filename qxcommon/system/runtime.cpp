// qxcommon/system/runtime.cpp — dynamic libraries and runtime wrappers.
//
// glibc keeps the results of asctime, ctime, gmtime, localtime and strerror,
// and the position of strtok, once for the whole process; only the _r forms
// are used here, with per-call or per-thread storage.
#include <qxcommon/codecs.h>
#include <qxcommon/system.h>

#include <stdint.h>
#include <string.h>

#include "platform/dynlib.h"

namespace {

constexpr int kTimeTextBytes = 26;
constexpr int kErrorTextBytes = 80;

// Fills all `size` bytes of `buffer`: `text` cut to size - 1 characters,
// then NULs.
char* CopyPadded(char* buffer, const char* text, int size) {
  const size_t n = static_cast<size_t>(size);
  return StrNCpyIntoBuf(buffer, text, n - 1, n);
}

// The tokenizing position of each thread.
thread_local char* t_token_position = nullptr;

}  // namespace

HMODULE xLoadLibrary(const char* name) { return qx::platform::OpenLibrary(name); }

FARPROC xGetProcAddress(HMODULE module, const char* name) {
  // Windows passes ordinals as small integers in the name pointer.
  if (module == nullptr || reinterpret_cast<uintptr_t>(name) < 0x10000) return nullptr;
  void* p = qx::platform::FindSymbol(module, name);
  FARPROC f;
  static_assert(sizeof f == sizeof p, "code and data pointers differ");
  memcpy(&f, &p, sizeof f);
  return f;
}

BOOL xFreeLibrary(HMODULE module) { return qx::platform::CloseLibrary(module) ? 1 : 0; }

char* xAsctime(const struct tm* time, char* buffer, int size) {
  if (time == nullptr || buffer == nullptr || size < kTimeTextBytes) return nullptr;
  memset(buffer, 0, static_cast<size_t>(size));
  char text[64];
  if (asctime_r(time, text) == nullptr) return nullptr;
  return CopyPadded(buffer, text, size);
}

char* xCtime(const time_t* time, char* buffer, int size) {
  if (time == nullptr || buffer == nullptr || size < kTimeTextBytes) return nullptr;
  memset(buffer, 0, static_cast<size_t>(size));
  tzset();
  char text[64];
  if (ctime_r(time, text) == nullptr) return nullptr;
  return CopyPadded(buffer, text, size);
}

struct tm* xGmtime(const time_t* time, struct tm* result) {
  if (time == nullptr || result == nullptr) return nullptr;
  struct tm fields;
  memset(result, 0, sizeof *result);
  if (gmtime_r(time, &fields) == nullptr) return nullptr;
  *result = fields;
  return result;
}

struct tm* xLocaltime(const time_t* time, struct tm* result) {
  if (time == nullptr || result == nullptr) return nullptr;
  struct tm fields;
  memset(result, 0, sizeof *result);
  tzset();  // localtime_r need not look at TZ again; localtime does
  if (localtime_r(time, &fields) == nullptr) return nullptr;
  *result = fields;
  return result;
}

char* xStrerror(int error, char* buffer, int size) {
  if (buffer == nullptr || size < kErrorTextBytes) return nullptr;
  memset(buffer, 0, static_cast<size_t>(size));
  char text[256];
  // The GNU form may return a static text instead of filling `text`.
  const char* s = strerror_r(error, text, sizeof text);
  if (s == nullptr) return nullptr;
  return CopyPadded(buffer, s, size);
}

char* xStrtok(char* text, const char* delimiters, char** context) {
  if (delimiters == nullptr || context == nullptr) return nullptr;
  if (text == nullptr && t_token_position == nullptr) return nullptr;
  char* token = strtok_r(text, delimiters, &t_token_position);
  // Once the text is used up, forget it: it may be released before the
  // next call, which then reads nothing.
  if (token == nullptr) t_token_position = nullptr;
  return token;
}
