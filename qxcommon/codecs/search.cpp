// qxcommon/codecs/search.cpp — case-insensitive and last-occurrence
// substring searches.
#include <ctype.h>
#include <string.h>

#include <qxcommon/codecs.h>

namespace {

int Upper(char c) { return toupper(static_cast<unsigned char>(c)); }

}  // namespace

QX_BEGIN_EXTERN_C

char* StrIStr(const char* s, const char* sub) {
  if (s == nullptr || sub == nullptr || *s == '\0' || *sub == '\0') return nullptr;
  // Compared character by character through toupper, which gives the same
  // answer as searching upper-cased copies without allocating them.
  const int first = Upper(*sub);
  for (const char* p = s; *p != '\0'; ++p) {
    if (Upper(*p) != first) continue;
    size_t i = 1;
    while (sub[i] != '\0' && p[i] != '\0' && Upper(p[i]) == Upper(sub[i])) ++i;
    if (sub[i] == '\0') return const_cast<char*>(p);
    if (p[i] == '\0') return nullptr;  // the rest of s is shorter than sub
  }
  return nullptr;
}

char* StrRStr(const char* s, const char* sub) {
  if (s == nullptr || sub == nullptr || *s == '\0' || *sub == '\0') return nullptr;
  // Scanning from the end finds the same occurrence as repeating a forward
  // search one character after each find, overlaps included.
  const size_t len = strlen(s);
  const size_t sublen = strlen(sub);
  if (sublen > len) return nullptr;
  for (size_t i = len - sublen + 1; i-- > 0;) {
    if (s[i] == *sub && memcmp(s + i, sub, sublen) == 0) return const_cast<char*>(s + i);
  }
  return nullptr;
}

QX_END_EXTERN_C
