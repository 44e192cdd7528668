// fuzz/wildcard_fuzz.cpp — the wildcard matcher against a table-driven
// reference.
//
// Input: one flag byte (bit 0: case-sensitive; bit 1: every starred pattern
// matched by segments, the way the matcher takes once its first walk grows
// costly), then the pattern up to the
// first NUL byte, then the string. Long strings check that the matcher stays
// fast whatever the stars; strings up to kReferenceLimit are also compared
// with the reference, which fills the whole (pattern x string) table and so
// has no bad cases either.
#include <ctype.h>
#include <qxcommon/codecs.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "codecs/wildcard_seam.h"
#include "support/fuzz_check.h"

namespace {

constexpr size_t kReferenceLimit = 512;

char Fold(char c, bool fold) { return fold ? static_cast<char>(toupper(static_cast<unsigned char>(c))) : c; }

// -1 when the pattern matches nothing at all (too long, unclosed quote).
int Reference(const std::string& pattern, const std::string& s, bool fold) {
  std::string p;
  char quote = '\0';
  for (char c : pattern) {
    if (quote == '\0' && (c == '\'' || c == '"')) {
      quote = c;
    } else if (quote != '\0' && c == quote) {
      quote = '\0';
    } else {
      p += Fold(c, fold);
    }
  }
  if (quote != '\0' || p.size() > 80) return 0;
  if (p.empty()) return 1;
  // match[j]: the pattern's first i characters match the string's first j.
  std::vector<char> match(s.size() + 1, 0);
  match[0] = 1;
  for (char pc : p) {
    std::vector<char> next(s.size() + 1, 0);
    if (pc == '*') {
      char any = 0;
      for (size_t j = 0; j <= s.size(); ++j) next[j] = any = static_cast<char>(any | match[j]);
    } else {
      for (size_t j = 1; j <= s.size(); ++j) {
        next[j] = static_cast<char>(match[j - 1] && (pc == '?' || pc == Fold(s[j - 1], fold)));
      }
    }
    match.swap(next);
  }
  return match[s.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const int caseSensitive = data[0] & 1;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t len = size - 1;
  const char* sep = static_cast<const char*>(memchr(text, '\0', len));
  const std::string pattern(text, sep != nullptr ? static_cast<size_t>(sep - text) : len);
  std::string s;
  if (sep != nullptr) {
    s.assign(sep + 1, len - pattern.size() - 1);
    s = s.c_str();  // the matcher sees the string up to its first NUL
  }
  qx::codecs::testing::MatchWildcardsBySegments((data[0] & 2) != 0);
  const int got = wcmatchstrings(pattern.c_str(), s.c_str(), caseSensitive);
  qx::codecs::testing::MatchWildcardsBySegments(false);
  QX_FUZZ_CHECK(got == 0 || got == 1);
  if (s.size() <= kReferenceLimit) {
    QX_FUZZ_CHECK(got == Reference(pattern, s, caseSensitive == 0));
  }
  return 0;
}
