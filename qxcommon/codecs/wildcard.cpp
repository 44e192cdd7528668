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

#include <atomic>

#include "codecs/wildcard_seam.h"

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
template <bool kFold>
long Find(const char* s, size_t from, char c, const Fold& fold) {
  if (!kFold) {
    const char* at = strchr(s + from, c);
    return at == nullptr ? -1 : at - s;
  }
  for (size_t i = from; s[i] != '\0'; ++i) {
    if (fold(s[i]) == c) return static_cast<long>(i);
  }
  return -1;
}

// Whether a pattern character matches a string character (already folded).
inline bool Same(char pc, char sc) { return pc == '?' || pc == sc; }

// The leftmost place at or after `from` where the star-free `seg` (of `len`
// characters, 1 or more) lies wholly before `limit` in `s`, or -1. A
// Shift-And search: bit j of `state` says that the first j + 1 characters
// of the segment end at the current position, so each string character
// costs one table look-up and two operations whatever the segment holds.
// The table covers the first 64 characters of the segment; the rest of a
// longer one (16 at most, as a pattern holds no more than 80) is compared
// where the first 64 match.
long FindSegment(const char* s, size_t from, size_t limit, const char* seg, size_t len, const Fold& fold) {
  if (limit < from || limit - from < len) return -1;
  const size_t head = len < 64 ? len : 64;
  uint64_t any = 0;  // the positions of '?'
  for (size_t j = 0; j < head; ++j) {
    if (seg[j] == '?') any |= uint64_t{1} << j;
  }
  uint64_t table[256];
  for (uint64_t& t : table) t = any;
  for (size_t j = 0; j < head; ++j) {
    if (seg[j] != '?') table[static_cast<unsigned char>(seg[j])] |= uint64_t{1} << j;
  }
  const uint64_t found = uint64_t{1} << (head - 1);
  uint64_t state = 0;
  for (size_t i = from; i < limit; ++i) {
    state = (state << 1 | 1) & table[static_cast<unsigned char>(fold(s[i]))];
    if ((state & found) == 0) continue;
    const size_t start = i + 1 - head;
    if (start + len > limit) return -1;
    size_t j = head;
    while (j < len && Same(seg[j], fold(s[start + j]))) ++j;
    if (j == len) return static_cast<long>(start);
  }
  return -1;
}

// Whether the star-free `seg` of `len` characters matches `s` at `at`.
bool SegmentAt(const char* s, size_t at, const char* seg, size_t len, const Fold& fold) {
  for (size_t j = 0; j < len; ++j) {
    if (!Same(seg[j], fold(s[at + j]))) return false;
  }
  return true;
}

// Matching by segments, in time linear in the string's length: the part
// before the first star must start the string, the part after the last
// star must end it, and each part between is taken at its leftmost place
// after the one before. Taking the leftmost place never loses a match,
// since whatever follows a part can only gain room by it. `p` holds at
// least one star.
__attribute__((noinline, cold)) int MatchBySegments(const char* p, size_t plen, const char* s, const Fold& fold) {
  const size_t slen = strlen(s);
  size_t first = 0;
  while (p[first] != '*') ++first;
  size_t last = plen;
  while (p[last - 1] != '*') --last;
  const size_t tail = plen - last;
  if (first + tail > slen) return 0;
  if (!SegmentAt(s, 0, p, first, fold) || !SegmentAt(s, slen - tail, p + last, tail, fold)) return 0;
  const size_t limit = slen - tail;
  size_t pos = first;
  for (size_t i = first; i < last;) {
    if (p[i] == '*') {
      ++i;
      continue;
    }
    size_t j = i;
    while (p[j] != '*') ++j;
    const long at = FindSegment(s, pos, limit, p + i, j - i, fold);
    if (at < 0) return 0;
    pos = static_cast<size_t>(at) + (j - i);
    i = j;
  }
  return 1;
}

std::atomic<bool> g_segments_only{false};

// The classic two-pointer glob walk. On a mismatch it goes back to the last
// '*' seen and lets that star swallow one more character; earlier stars never
// need revisiting, because whatever the last star's suffix could match at a
// later position, any earlier star could only hand it the same positions.
// When the star is followed by a plain character, the string is searched for
// it instead of being tried one position at a time, and a search that fails
// ends the match. That is the fastest way through the patterns and names
// met in practice, but a part after a star that nearly matches at every
// place (a run of "a" against "*aaaab") costs the part's length at each of
// them; once the steps taken outrun the string read by a margin, the match
// starts again by segments, which takes linear time whatever the pattern.
//
// `kFold` says at compile time whether `fold` is on, so that the walk over
// a case-sensitive pattern carries no folding test per character.
template <bool kFold>
int Match(const char* p, size_t plen, const char* s, const Fold& fold) {
  if (__builtin_expect(g_segments_only.load(std::memory_order_relaxed), 0) && memchr(p, '*', plen) != nullptr) {
    return MatchBySegments(p, plen, s, fold);
  }
  size_t pi = 0;
  size_t si = 0;
  size_t star = plen;  // plen: no star seen yet
  size_t resume = 0;   // where the string restarts when we go back to the star
  size_t steps = 0;
  for (;;) {
    if (pi < plen && p[pi] == '*') {
      while (pi < plen && p[pi] == '*') ++pi;
      if (pi == plen) return 1;  // a final star takes the rest, whatever it is
      star = pi - 1;
      resume = si;
    } else if (s[si] == '\0') {
      break;
    } else if (pi < plen && (p[pi] == '?' || p[pi] == (kFold ? fold(s[si]) : s[si]))) {
      ++pi;
      ++si;
      continue;
    } else if (star == plen) {
      return 0;
    } else {
      // Going back is where the time goes: count what the last try cost.
      steps += si - resume;
      if (__builtin_expect(steps > 4 * si + 64, 0)) return MatchBySegments(p, plen, s, fold);
      pi = star + 1;
      si = ++resume;
    }
    if (p[pi] != '?') {
      const long at = Find<kFold>(s, resume, p[pi], fold);
      if (at < 0) return 0;
      si = resume = static_cast<size_t>(at);
    }
  }
  while (pi < plen && p[pi] == '*') ++pi;
  return pi == plen ? 1 : 0;
}

// The whole match for one setting of the case flag.
template <bool kFold>
int Wcmatch(const char* pattern, const char* s, const Fold& fold) {
  // Most names part from the pattern within its first characters, before
  // any star. A difference there settles the match whatever follows in the
  // pattern: quotes further on leave these characters where they are, and a
  // pattern too long or with an unclosed quote matches nothing anyway. So
  // the part before the first star or quote is compared at once.
  size_t i = 0;
  for (;; ++i) {
    const char c = pattern[i];
    if (c == '*' || c == '\0' || c == '\'' || c == '"') break;
    const char sc = kFold ? fold(s[i]) : s[i];
    if (c == '?' ? sc == '\0' : (kFold ? fold(c) : c) != sc) return 0;
  }
  if (!kFold) {
    // Without quotes and without folding the working pattern is the pattern
    // itself, so it is matched where it stands. One compare clears most
    // characters: the NUL and both quotes lie below '('.
    size_t n = i;
    for (; n <= kMaxPattern; ++n) {
      const unsigned char c = static_cast<unsigned char>(pattern[n]);
      if (c < '(' && (c == '\0' || c == '\'' || c == '"')) break;
    }
    if (n <= kMaxPattern && pattern[n] == '\0') {
      // The first i characters are matched already.
      return n == 0 ? 1 : Match<false>(pattern + i, n - i, s + i, fold);
    }
  }
  char work[kMaxPattern + 1];
  const long plen = WorkingPattern(pattern, fold, work);
  if (plen < 0) return 0;
  // An empty pattern counts as one that starts with '*': it matches every
  // string, where a plain glob would match only the empty one.
  if (plen == 0) return 1;
  return Match<kFold>(work, static_cast<size_t>(plen), s, fold);
}

}  // namespace

namespace qx::codecs::testing {

void MatchWildcardsBySegments(bool on) noexcept { g_segments_only.store(on, std::memory_order_relaxed); }

}  // namespace qx::codecs::testing

QX_BEGIN_EXTERN_C

int wcmatchstrings(const char* pattern, const char* s, int caseSensitive) {
  if (pattern == nullptr || s == nullptr) return 0;
  const Fold fold(caseSensitive == 0);
  return fold.on() ? Wcmatch<true>(pattern, s, fold) : Wcmatch<false>(pattern, s, fold);
}

QX_END_EXTERN_C
