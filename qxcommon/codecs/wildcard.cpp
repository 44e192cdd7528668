// qxcommon/codecs/wildcard.cpp — the wildcard matcher used for file searches
// and name filters.
//
// Pattern forms:
//   *      any run of characters, the empty run included
//   ?      any one character
//   'x' "x"  quotes are removed; what they enclose is copied as it stands
//           ('*' and '?' inside keep their meaning)
//   other  itself (ignoring case when asked)
//
// Invalid input:
//   - more than kMaxPattern characters once the quotes are removed: no match
//   - a quote without its closing partner: no match
//   - a NULL pattern or string: no match
#include <ctype.h>

#include <qxcommon/codecs.h>

namespace {

constexpr size_t kMaxPattern = 80;

// Copies `pattern` without its quotes into `out` (kMaxPattern + 1 bytes),
// upper-cased when `fold`. Returns the working length, or -1 when the
// pattern is too long or a quoted run is not closed.
long WorkingPattern(const char* pattern, bool fold, char* out) {
  size_t len = 0;
  char quote = '\0';
  for (const char* p = pattern; *p != '\0'; ++p) {
    const char c = *p;
    if (quote == '\0' && (c == '\'' || c == '"')) {
      quote = c;
      continue;
    }
    if (c == quote) {
      quote = '\0';
      continue;
    }
    if (len == kMaxPattern) return -1;
    out[len++] = fold ? static_cast<char>(toupper(static_cast<unsigned char>(c))) : c;
  }
  if (quote != '\0') return -1;
  out[len] = '\0';
  return static_cast<long>(len);
}

// The classic two-pointer glob walk. On a mismatch it goes back to the last
// '*' seen and lets that star swallow one more character; earlier stars never
// need revisiting, because whatever the last star's suffix could match at a
// later position, any earlier star could only hand it the same positions.
// That gives the same answers as trying every split of the string between
// the stars, in O(string length x pattern length) time.
int Match(const char* p, size_t plen, const char* s, bool fold) {
  size_t pi = 0;
  size_t si = 0;
  size_t star = plen;  // plen: no star seen yet
  size_t resume = 0;   // where the string restarts when we go back to the star
  while (s[si] != '\0') {
    if (pi < plen && p[pi] == '*') {
      star = pi++;
      resume = si;
      continue;
    }
    if (pi < plen) {
      const char c = fold ? static_cast<char>(toupper(static_cast<unsigned char>(s[si]))) : s[si];
      if (p[pi] == '?' || p[pi] == c) {
        ++pi;
        ++si;
        continue;
      }
    }
    if (star == plen) return 0;
    pi = star + 1;
    si = ++resume;
  }
  while (pi < plen && p[pi] == '*') ++pi;
  return pi == plen ? 1 : 0;
}

}  // namespace

QX_BEGIN_EXTERN_C

int wcmatchstrings(const char* pattern, const char* s, int caseSensitive) {
  if (pattern == nullptr || s == nullptr) return 0;
  const bool fold = caseSensitive == 0;
  char work[kMaxPattern + 1];
  const long plen = WorkingPattern(pattern, fold, work);
  if (plen < 0) return 0;
  // An empty pattern counts as one that starts with '*': it matches every
  // string, where a plain glob would match only the empty one.
  if (plen == 0) return 1;
  return Match(work, static_cast<size_t>(plen), s, fold);
}

QX_END_EXTERN_C
