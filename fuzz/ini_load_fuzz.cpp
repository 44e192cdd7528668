// fuzz/ini_load_fuzz.cpp — the settings-file loader on arbitrary bytes.
//
// The input is written to a real file and read through the cache. Checked:
// writing it back gives the normal form, and reading and writing that again
// gives the same bytes; every key the loader found reads back its value.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <qxcommon/config.h>

#include "config/ini_parse.h"
#include "config/ini_records.h"
#include "support/fuzz_check.h"
#include "support/fuzz_tempdir.h"

namespace {

const std::string& FilePath() {
  static const std::string path = FuzzTempDir("ini_fuzz") + "/f.ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string& path = FilePath();
  if (!Spill(path, data, size)) return 0;
  QX_FUZZ_CHECK(IniCacheStartup() == 1);
  _IniCleanup();
  // A forced flush writes the file as the cache read it.
  xWritePrivateProfileString(nullptr, "k", nullptr, path.c_str());
  const std::string first = Slurp(path);
  _IniCleanup();
  xWritePrivateProfileString(nullptr, "k", nullptr, path.c_str());
  const std::string second = Slurp(path);
  QX_FUZZ_CHECK(first == second);

  // Every key of the loader's own reading reads back through the cache.
  qx::CIniFile reference;
  QX_FUZZ_CHECK(qx::ParseIniText(reference, data, size) == 0);
  if (reference.Size() > 0) {
    CBaseHashTableSortedIterator sections(reference, HASH_ITER_KEYS, nullptr);
    for (const unsigned char* name; (name = sections.nextKey(nullptr)) != nullptr;) {
      auto* s = static_cast<qx::CIniSection*>(const_cast<void*>(
          reference.Get(name, static_cast<unsigned int>(strlen(reinterpret_cast<const char*>(name)) + 1))));
      QX_FUZZ_CHECK(s != nullptr);
      if (s->entries.Size() == 0) continue;
      CCStringHashTableIterator entries(s->entries, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
      for (const char* text; (text = entries.nextValue()) != nullptr;) {
        const char* eq = strchr(text, '=');
        QX_FUZZ_CHECK(eq != nullptr && eq != text);
        const std::string key(text, static_cast<size_t>(eq - text));
        const size_t room = strlen(eq + 1) + 2;
        char* buf = static_cast<char*>(malloc(room));
        QX_FUZZ_CHECK(buf != nullptr);
        const unsigned long n = xGetPrivateProfileString(reinterpret_cast<const char*>(name), key.c_str(),
                                                         "\x01", buf, room, path.c_str());
        QX_FUZZ_CHECK(n == strlen(eq + 1) && strcmp(buf, eq + 1) == 0);
        free(buf);
      }
    }
  }
  _IniCleanup();
  return 0;
}
