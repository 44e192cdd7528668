// qxcommon/config/envstrings.cpp — environment variables, from the process
// or from a block the caller holds.
//
// Nothing here writes the environment: a child's environment is built as a
// copy elsewhere, so getenv never races a setenv of this library's own.
#include <stdlib.h>
#include <string.h>

#include <qxcommon/codecs.h>
#include <qxcommon/config.h>

namespace {

// The value of the first (or, with `last`, the last) entry for `name`.
const char* Search(const char* name, char** environment, bool last) {
  const size_t n = strlen(name);
  if (n == 0) return nullptr;
  const char* found = nullptr;
  for (char** e = environment; *e != nullptr; ++e) {
    if (strncmp(*e, name, n) == 0 && (*e)[n] == '=') {
      found = *e + n + 1;
      if (!last) break;
    }
  }
  return found;
}

unsigned int CopyOut(const char* value, char* buffer, unsigned int size) {
  StrNCpyIntoBuf(buffer, value, size - 1, size);
  return static_cast<unsigned int>(strlen(buffer));
}

unsigned int FromBlock(const char* name, const char* defaultValue, char* buffer, unsigned int size,
                       char** environment, bool last) {
  if (name == nullptr || defaultValue == nullptr || buffer == nullptr || size == 0 ||
      environment == nullptr) {
    return 0;
  }
  const char* v = Search(name, environment, last);
  return CopyOut(v != nullptr ? v : defaultValue, buffer, size);
}

}  // namespace

QX_BEGIN_EXTERN_C

unsigned int _GetEnvironmentString(const char* name, const char* defaultValue, char* buffer,
                                   unsigned int size) {
  if (name == nullptr || defaultValue == nullptr || buffer == nullptr || size == 0) return 0;
  const char* v = getenv(name);
  return CopyOut(v != nullptr ? v : defaultValue, buffer, size);
}

const char* GetEnvironmentStringEX(const char* name, const char* defaultValue, char** environment) {
  if (name == nullptr || defaultValue == nullptr || environment == nullptr) return nullptr;
  const char* v = Search(name, environment, false);
  return v != nullptr ? v : defaultValue;
}

unsigned int GetEnvironmentString(const char* name, const char* defaultValue, char* buffer,
                                  unsigned int size, char** environment) {
  return FromBlock(name, defaultValue, buffer, size, environment, false);
}

unsigned int GetEnvironmentString2(const char* name, const char* defaultValue, char* buffer,
                                   unsigned int size, char** environment) {
  return FromBlock(name, defaultValue, buffer, size, environment, true);
}

QX_END_EXTERN_C
