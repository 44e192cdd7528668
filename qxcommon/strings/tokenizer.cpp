// qxcommon/strings/tokenizer.cpp — strtok-style tokens of a private copy.
//
// The position is kept in the object (strtok_r over `context`), not per
// thread: tokenizers used in turn on one thread do not disturb each other,
// and one destroyed half-way leaves no pointer into its freed text behind.
// An empty or absent text yields no token at its first call, without
// looking at anything that ran before.
#include <qxcommon/strings.h>

#include <string.h>

CCStringTokenizer::CCStringTokenizer(const char* t) noexcept : text(t), context(nullptr), first(1) {}

CCStringTokenizer::CCStringTokenizer(const char* t, const char* d) noexcept
    : text(t), delimiters(d), context(nullptr), first(1) {
  // Without its delimiters the whole text would come out as one token, a
  // wrong answer: a tokenizer whose set could not be copied gives none.
  if (d != nullptr && d[0] != '\0' && delimiters.GetPointer() == nullptr) (void)text.Copy(nullptr);
}

CCStringTokenizer::~CCStringTokenizer() = default;

int CCStringTokenizer::SetDelimiter(const char* d) noexcept {
  // Copy leaves the old set in place when memory cannot be obtained; null
  // releases the set, which then reads as empty.
  return delimiters.Copy(d) == 0 ? 1 : 0;
}

int CCStringTokenizer::GetNextToken(CCString& token) noexcept {
  char* start = nullptr;
  if (first != 0) {
    first = 0;
    start = text.GetPointer();
    // Nothing to tokenize: no token, and no position for later calls.
    if (start == nullptr || start[0] == '\0') {
      context = nullptr;
      (void)token.Copy(nullptr);
      return 0;
    }
  } else if (context == nullptr) {
    (void)token.Copy(nullptr);
    return 0;
  }
  const char* found = strtok_r(start, static_cast<const char*>(delimiters), &context);
  if (found == nullptr) {
    // Used up: later calls return 0 without touching strtok_r again.
    context = nullptr;
    (void)token.Copy(nullptr);
    return 0;
  }
  if (token.Copy(found) != 0) {
    (void)token.Copy(nullptr);
    return 0;
  }
  return 1;
}

int CCStringTokenizer::GetNextToken(CCString& token, const char* d) noexcept {
  if (SetDelimiter(d) == 0) {
    (void)token.Copy(nullptr);
    return 0;
  }
  return GetNextToken(token);
}
