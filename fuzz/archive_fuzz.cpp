// fuzz/archive_fuzz.cpp — string records and scalars loaded from hostile bytes.
//
// The input is the content of an archive file: one temporary file per
// process, rewritten for each input and opened through DFile. Its first byte chooses, two bits per step, which loader
// runs for each of the records that follow: the three string classes or a
// scalar. Checks after every load: the string is terminated at its length,
// the length is the text's, and it stays below the capacity; a failed load
// leaves the string as it was. A count field can claim up to 2 GiB, so the
// harness caps single allocations at 64 MiB under libFuzzer (the inputs are
// at most 1 MiB): a loader that trusted the count would be caught at once.
#include <stdint.h>
#include <string.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include "strings/wide.h"
#include "support/fuzz_check.h"

namespace {

template <class Base, class Unit>
struct Probe : Base {
  bool Sound() const {
    const Unit* p = this->buffer;
    size_t n = 0;
    while (p[n] != 0) ++n;
    if (n != this->length) return false;
    return this->capacity == 0 ? this->length == 0 : this->length < this->capacity;
  }
  std::basic_string<Unit> Text() const { return std::basic_string<Unit>(this->buffer, this->length); }
};

struct CC : Probe<CCStringSerialize, char> {};
struct E8 : Probe<C8StringSerialize, char> {};
struct WS : Probe<CWStringSerialize, unsigned short> {};

template <class S>
bool LoadOne(DArchive& ar, S& s) {
  const auto before = s.Text();
  const int r = s.Serialize(ar);
  QX_FUZZ_CHECK(s.Sound());
  if (r == 0) QX_FUZZ_CHECK(s.Text() == before);
  return r == 1;
}

}  // namespace

// libFuzzer calls this before parsing its flags; the replay main does not.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static char limit[] = "-malloc_limit_mb=64";
  static char* args[256];
  int n = *argc < 254 ? *argc : 254;
  for (int i = 0; i < n; ++i) {
    if (strncmp((*argv)[i], "-malloc_limit_mb=", 17) == 0) return 0;  // the caller chose one
    args[i] = (*argv)[i];
  }
  args[n++] = limit;
  args[n] = nullptr;
  *argc = n;
  *argv = args;
  return 0;
}

namespace {

// The process's archive file, removed at exit.
const char* ArchivePath() {
  static std::string path;
  if (path.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/archive_fuzz.XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    close(fd);
    path = pattern;
    atexit([] { unlink(path.c_str()); });
  }
  return path.c_str();
}

bool WriteInput(const char* path, const uint8_t* data, size_t size) {
  const int fd = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
  close(fd);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const char* path = ArchivePath();
  QX_FUZZ_CHECK(path != nullptr);
  QX_FUZZ_CHECK(WriteInput(path, data + 1, size - 1));
  DFile f;
  QX_FUZZ_CHECK(f.Open(path, "rb") == 1);
  DArchive ar(&f, DArchive::Load, 0);
  CC c;
  E8 e;
  WS w;
  unsigned int plan = data[0];
  for (int step = 0; step < 16; ++step, plan = ((plan >> 2) | (plan << 6)) & 0xFFu) {
    bool ok = true;
    switch (plan & 3) {
      case 0: ok = LoadOne(ar, c); break;
      case 1: ok = LoadOne(ar, e); break;
      case 2: ok = LoadOne(ar, w); break;
      default: {
        long v = 12345;
        ok = ar.Serialize(v) == 1;
        QX_FUZZ_CHECK(ok ? v >= INT32_MIN && v <= INT32_MAX : v == 12345);
      }
    }
    if (!ok) break;
  }
  QX_FUZZ_CHECK(f.Close() == 1);
  return 0;
}
