// fuzz/ini_names_fuzz.cpp — name lists into caller buffers of every size.
//
// Each buffer is a heap block of exactly its size, so one byte written past
// it is caught. Checked: the result and the two closing NULs lie inside.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <qxcommon/config.h>

#include "support/fuzz_check.h"
#include "support/fuzz_tempdir.h"

namespace {

const std::string& FilePath() {
  static const std::string path = FuzzTempDir("ini_names_fuzz") + "/f.ini";
  return path;
}

void Check(const char* section, const char* file) {
  for (unsigned long size = 0; size <= 64; ++size) {
    char* buf = static_cast<char*>(malloc(size == 0 ? 1 : size));
    QX_FUZZ_CHECK(buf != nullptr);
    buf[0] = 'X';
    const unsigned long n = xGetPrivateProfileString(section, nullptr, "d", buf, size, file);
    if (size == 0) {
      QX_FUZZ_CHECK(n == 0 && buf[0] == 'X');
    } else if (size == 1) {
      QX_FUZZ_CHECK(n == 0 && buf[0] == '\0');
    } else {
      // Names that fit end with the pair at n - 1, n; names cut at the end
      // of the buffer with the pair at n, n + 1 = size - 1.
      QX_FUZZ_CHECK(n <= size - 2 && buf[n] == '\0');
      QX_FUZZ_CHECK((n > 0 && buf[n - 1] == '\0') || (n == size - 2 && buf[n + 1] == '\0'));
    }
    free(buf);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 14)) return 0;
  const std::string& path = FilePath();
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool ok = fwrite(data, 1, size, f) == size;
  if (fclose(f) != 0 || !ok) return 0;
  QX_FUZZ_CHECK(IniCacheStartup() == 1);
  _IniCleanup();
  Check(nullptr, path.c_str());
  // The keys of the first section, when there is one.
  char first[256];
  xGetPrivateProfileString(nullptr, nullptr, "", first, sizeof first, path.c_str());
  Check(first[0] != '\0' ? first : "none", path.c_str());
  _IniCleanup();
  return 0;
}
