// qxcommon/codecs/htmlescape.cpp — the four HTML entities.
//
//   <  &lt;     >  &gt;     &  &amp;     "  &quot;
//
// The single quote is left alone: the result is safe in element text and in
// double-quoted attributes, not in single-quoted ones.
//
// Invalid input to the unescaper:
//   - an unknown or numeric entity ("&nbsp;", "&#39;"): dropped up to and
//     including its ";"
//   - an "&" with no ";" anywhere after it: kept, with the rest of the text,
//     as it stands ("Tom & Jerry")
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <string.h>

#include "frame/memory.h"

namespace {

struct Entity {
  const char* name;  // from the "&" up to, not including, the ";"
  size_t length;
  char character;
};

constexpr Entity kEntities[] = {
    {"&lt", 3, '<'},
    {"&gt", 3, '>'},
    {"&quot", 5, '"'},
    {"&amp", 4, '&'},
};

// The entity written for `c`, or null when `c` stays as it is.
const char* EntityFor(char c) {
  switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return "&quot;";
    default: return nullptr;
  }
}

}  // namespace

int HTMLizeCCString(CCString& text) {
  const char* src = text;
  const size_t n = text.Length();
  size_t grown = n;
  for (size_t i = 0; i < n; ++i) {
    const char* e = EntityFor(src[i]);
    if (e != nullptr) grown += strlen(e) - 1;
  }
  if (grown == n) return 1;

  char* work = static_cast<char*>(qx::Malloc(grown + 1));
  if (work == nullptr) return 0;
  char* o = work;
  for (size_t i = 0; i < n; ++i) {
    const char* e = EntityFor(src[i]);
    if (e == nullptr) {
      *o++ = src[i];
    } else {
      const size_t k = strlen(e);
      memcpy(o, e, k);
      o += k;
    }
  }
  *o = '\0';
  const long rc = text.Copy(work);
  qx::Free(work);
  return rc == 0 ? 1 : 0;
}

int DeHTMLizeCCString(CCString& text) {
  char* buf = text.GetPointer();
  if (buf == nullptr) return 1;
  const size_t n = text.Length();
  // Unescaping never lengthens the text, so it is done in the string's own
  // buffer and can neither allocate nor fail.
  size_t r = 0, w = 0;
  while (r < n) {
    if (buf[r] != '&') {
      buf[w++] = buf[r++];
      continue;
    }
    const char* semi = static_cast<const char*>(memchr(buf + r, ';', n - r));
    if (semi == nullptr) {
      memmove(buf + w, buf + r, n - r);
      w += n - r;
      break;
    }
    const size_t len = static_cast<size_t>(semi - (buf + r));
    char c = '\0';
    for (const Entity& e : kEntities)
      if (e.length == len && memcmp(buf + r, e.name, len) == 0) c = e.character;
    if (c != '\0') buf[w++] = c;
    r += len + 1;
  }
  if (w < n) (void)text.SetCharAt('\0', static_cast<unsigned int>(w));
  return 1;
}
