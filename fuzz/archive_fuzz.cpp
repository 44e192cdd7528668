// fuzz/archive_fuzz.cpp — string records and scalars loaded from hostile bytes.
//
// The input is the content of an archive file (held in a memory file, so no
// disk is touched). Its first byte chooses, two bits per step, which loader
// runs for each of the records that follow: the three string classes or a
// scalar. Checks after every load: the string is terminated at its length,
// the length is the text's, and it stays below the capacity; a failed load
// leaves the string as it was. A count field can claim up to 2 GiB; run with
// -malloc_limit_mb to see that no such block is ever asked for.
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const int fd = memfd_create("archive", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  DFile f;
  if (f.Open(path.c_str(), "rb") == 1) {
    DArchive ar(&f, DArchive::Load, 0);
    CC c;
    E8 e;
    WS w;
    unsigned int plan = data[0];
    for (int step = 0; step < 16; ++step, plan = (plan >> 2) | (plan << 6)) {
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
  }
  close(fd);
  return 0;
}
