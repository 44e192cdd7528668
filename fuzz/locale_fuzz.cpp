// fuzz/locale_fuzz.cpp — language tags, dates and formats.
//
// First byte: what to try.
//   0  the rest is a language tag, mapped with the library started over a
//      private locale file; the file must still hold only section headers
//      and "tag=" lines of recordable tags afterwards
//   1  FormatTamoDate: a date of 0-12 characters, then the format, into an
//      output block of exactly the size the second byte gives
//   2  locale_strftime of the rest as the format into such a block
// Output blocks are heap blocks of their exact size, so a byte written past
// them is caught.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include <qxcommon/config.h>
#include <qxcommon/locale.h>

#include "locale/locale_map.h"
#include "platform/module.h"
#include "support/fuzz_check.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char d[] = "/tmp/locale_fuzz_XXXXXX";
    const char* made = mkdtemp(d);
    return std::string(made != nullptr ? made : "/tmp");
  }();
  return dir;
}

void StartOnce() {
  static bool started = [] {
    static const std::string exe = Dir() + "/host";
    qx::platform::testing::SetExecutablePath(exe.c_str());
    return IniCacheStartup() == 1 && LocaleStartup() == 1;
  }();
  QX_FUZZ_CHECK(started);
}

bool RecordableLine(const std::string& line) {
  if (line.empty() || line == "[windows]" || line == "[xxxxxx]") return true;
  if (line.size() < 2 || line.size() > 33 || line.back() != '=') return false;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const char c = line[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_')) {
      return false;
    }
  }
  return true;
}

void CheckFile() {
  FILE* f = fopen((Dir() + "/qxlocale.ini").c_str(), "rb");
  if (f == nullptr) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    QX_FUZZ_CHECK(end != std::string::npos);
    QX_FUZZ_CHECK(RecordableLine(text.substr(start, end - start)));
    start = end + 2;
  }
}

struct tm FixedTime() {
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_year = 103;
  t.tm_mon = 1;
  t.tm_mday = 12;
  t.tm_wday = 3;
  t.tm_yday = 42;
  t.tm_hour = 13;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 2048) return 0;
  StartOnce();
  const int mode = data[0] % 3;
  const unsigned int out_size = data[1] % 97;
  const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
  char* out = static_cast<char*>(malloc(out_size == 0 ? 1 : out_size));
  QX_FUZZ_CHECK(out != nullptr);
  if (mode == 0) {
    char name[128];
    (void)qx::locale::MapLanguageTag(rest.c_str(), name, sizeof name);
    QX_FUZZ_CHECK(strlen(name) < sizeof name);
    CheckFile();
  } else if (mode == 1) {
    const size_t dlen = rest.empty() ? 0 : static_cast<size_t>(rest[0] % 13);
    const std::string date = rest.substr(rest.empty() ? 0 : 1, dlen);
    const std::string format = rest.size() > dlen + 1 ? rest.substr(dlen + 1) : "";
    if (out_size > 0) out[0] = 'X';
    FormatTamoDate("", out, out_size, date.c_str(), format.c_str());
    if (out_size > 0) QX_FUZZ_CHECK(memchr(out, 0, out_size) != nullptr || out[0] == 'X');
  } else {
    const struct tm t = FixedTime();
    const unsigned int n = locale_strftime("", out, out_size, rest.c_str(), &t);
    if (out_size > 0) {
      QX_FUZZ_CHECK(n < out_size && strlen(out) == n);
    } else {
      QX_FUZZ_CHECK(n == 0);
    }
  }
  free(out);
  return 0;
}
