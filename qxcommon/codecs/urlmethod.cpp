// qxcommon/codecs/urlmethod.cpp — completing a bare address into a URL, and
// the characters allowed in binding names.
//
//   "\\srv\share"   ->  "file:////srv/share"   (UNC name)
//   "x:..."         ->  unchanged               (already has a scheme)
//   "a@b"           ->  "mailto:a@b"
//   anything else   ->  "http://" + address
//
// Invalid input:
//   - a size below 1: null, nothing written
//   - a prefixed form that does not fit: out is left empty (still returned,
//     since callers use the pointer without testing it)
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <string.h>

#include "frame/memory.h"

namespace {

// Printable characters that may not appear in a binding name.
constexpr char kNotInBindName[] = "\"*+,/:;<=>?[\\]|~";

}  // namespace

QX_BEGIN_EXTERN_C

char* AddUrlMethod(char* out, const char* address, int size) {
  if (out == nullptr || address == nullptr || size < 1) return nullptr;
  // The address is copied before out is touched: it may lie in out itself.
  const size_t n = strlen(address);
  char* copy = static_cast<char*>(qx::Malloc(n + 1));
  if (copy != nullptr) memcpy(copy, address, n + 1);
  out[0] = '\0';
  if (copy == nullptr) return nullptr;

  const char* a = NonwhiteConst(copy);
  const unsigned int usize = static_cast<unsigned int>(size);
  if (*a != '\0') {
    int rc = 0;
    if (a[0] == '\\' && a[1] == '\\') {
      rc = sprintfn(out, usize, "file://%s", a);
    } else if (strchr(a, ':') != nullptr) {
      StrNCpyIntoBuf(out, a, usize - 1, usize);
    } else if (strchr(a, '@') != nullptr) {
      rc = sprintfn(out, usize, "mailto:%s", a);
    } else {
      rc = sprintfn(out, usize, "http://%s", a);
    }
    if (rc < 0) out[0] = '\0';
    Stripcr(out);
    for (char* p = out; *p != '\0'; ++p)
      if (*p == '\\') *p = '/';
  }
  qx::Free(copy);
  return out;
}

int IsBindChar(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-') return 1;
  return c >= 33 && c <= 126 && strchr(kNotInBindName, c) == nullptr ? 1 : 0;
}

int IsBindString(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  for (const char* p = name; *p != '\0'; ++p)
    if (IsBindChar(*p) == 0) return 0;
  return 1;
}

QX_END_EXTERN_C
