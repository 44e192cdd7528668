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
#include <stdint.h>
#include <string.h>

#include <qxcommon/codecs.h>

namespace {

constexpr size_t kMaxPattern = 80;

// Upper-casing as toupper does it, or nothing. Under glibc the table that
// toupper reads (the calling thread's locale) is looked up once per match
// instead of once per character.
class Fold {
 public:
  explicit Fold(bool on) : on_(on) {
#ifdef __GLIBC__
    if (on) table_ = *__ctype_toupper_loc();
#endif
  }
  bool on() const { return on_; }
  char operator()(char c) const {
    if (!on_) return c;
#ifdef __GLIBC__
    return static_cast<char>(table_[static_cast<unsigned char>(c)]);
#else
    return static_cast<char>(toupper(static_cast<unsigned char>(c)));
#endif
  }

 private:
  bool on_;
#ifdef __GLIBC__
  const int32_t* table_ = nullptr;
#endif
};

// Copies `pattern` without its quotes into `out` (kMaxPattern + 1 bytes),
// upper-cased when `fold` is on. Returns the working length, or -1 when the
// pattern is too long or a quoted run is not closed.
long WorkingPattern(const char* pattern, const Fold& fold, char* out) {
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
    out[len++] = fold(c);
  }
  if (quote != '\0') return -1;
  out[len] = '\0';
  return static_cast<long>(len);
}

// The first position at or after `from` where `s` holds `c` (compared after
// folding), or -1.
long Find(const char* s, size_t from, char c, const Fold& fold) {
  if (!fold.on()) {
    const char* at = strchr(s + from, c);
    return at == nullptr ? -1 : at - s;
  }
  for (size_t i = from; s[i] != '\0'; ++i) {
    if (fold(s[i]) == c) return static_cast<long>(i);
  }
  return -1;
}

// The classic two-pointer glob walk. On a mismatch it goes back to the last
// '*' seen and lets that star swallow one more character; earlier stars never
// need revisiting, because whatever the last star's suffix could match at a
// later position, any earlier star could only hand it the same positions.
// That gives the same answers as trying every split of the string between
// the stars, in O(string length x pattern length) time. When the star is
// followed by a plain character, the string is searched for it instead of
// being tried one position at a time, and a search that fails ends the match.
int Match(const char* p, size_t plen, const char* s, const Fold& fold) {
  size_t pi = 0;
  size_t si = 0;
  size_t star = plen;  // plen: no star seen yet
  size_t resume = 0;   // where the string restarts when we go back to the star
  for (;;) {
    if (pi < plen && p[pi] == '*') {
      while (pi < plen && p[pi] == '*') ++pi;
      if (pi == plen) return 1;  // a final star takes the rest, whatever it is
      star = pi - 1;
      resume = si;
    } else if (s[si] == '\0') {
      break;
    } else if (pi < plen && (p[pi] == '?' || p[pi] == fold(s[si]))) {
      ++pi;
      ++si;
      continue;
    } else if (star == plen) {
      return 0;
    } else {
      pi = star + 1;
      si = ++resume;
    }
    if (p[pi] != '?') {
      const long at = Find(s, resume, p[pi], fold);
      if (at < 0) return 0;
      si = resume = static_cast<size_t>(at);
    }
  }
  while (pi < plen && p[pi] == '*') ++pi;
  return pi == plen ? 1 : 0;
}

}  // namespace

QX_BEGIN_EXTERN_C

int wcmatchstrings(const char* pattern, const char* s, int caseSensitive) {
  if (pattern == nullptr || s == nullptr) return 0;
  const Fold fold(caseSensitive == 0);
  if (!fold.on()) {
    // Without quotes and without folding the working pattern is the pattern
    // itself, so it is matched where it stands.
    size_t n = 0;
    while (n <= kMaxPattern && pattern[n] != '\0' && pattern[n] != '\'' && pattern[n] != '"') ++n;
    if (n <= kMaxPattern && pattern[n] == '\0') return n == 0 ? 1 : Match(pattern, n, s, fold);
  }
  char work[kMaxPattern + 1];
  const long plen = WorkingPattern(pattern, fold, work);
  if (plen < 0) return 0;
  // An empty pattern counts as one that starts with '*': it matches every
  // string, where a plain glob would match only the empty one.
  if (plen == 0) return 1;
  return Match(work, static_cast<size_t>(plen), s, fold);
}

QX_END_EXTERN_C
