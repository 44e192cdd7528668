// tests/strings/test_locales.cpp
#include "test_locales.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"

// glibc's newlocale keeps a copy of LOCPATH it never frees; the leak
// checker is told to look away while it runs (the hooks exist only in
// sanitized builds).
extern "C" void __lsan_disable() __attribute__((weak));
extern "C" void __lsan_enable() __attribute__((weak));

namespace qx::test {
namespace {

std::string FindLocaledef() {
  for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/localedef";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

}  // namespace

GeneratedLocales::~GeneratedLocales() {
  for (int i = 0; i < count_; ++i) freelocale(made_[i]);
}

bool GeneratedLocales::Available(std::string* why) {
  if (!FindLocaledef().empty()) return true;
  *why = "localedef is not installed (Debian package: locales); locale tests skipped";
  return false;
}

locale_t GeneratedLocales::Make(const char* source, const char* charmap, const char* name, std::string* why) {
  if (count_ == 8) {
    *why = "too many locales in one test";
    return static_cast<locale_t>(nullptr);
  }
  const std::string out = dir_.File(name);
  // -c: en_US in ISO-8859-1 warns about characters the map lacks; the
  // locale it writes is complete for every character the map has.
  const ProcessResult r = RunProcess({FindLocaledef(), "-c", "-i", source, "-f", charmap, out});
  struct stat st;
  if (stat(out.c_str(), &st) != 0) {
    *why = "localedef could not build " + std::string(name) + ": " + r.err;
    return static_cast<locale_t>(nullptr);
  }
  setenv("LOCPATH", dir_.path().c_str(), 1);
  if (__lsan_disable != nullptr) __lsan_disable();
  locale_t loc = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (__lsan_enable != nullptr) __lsan_enable();
  if (loc == static_cast<locale_t>(nullptr)) {
    *why = "the generated locale " + std::string(name) + " does not open";
    return loc;
  }
  made_[count_++] = loc;
  return loc;
}

}  // namespace qx::test
