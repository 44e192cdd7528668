// qxcommon/codecs/textclean.cpp — blanks, line ends, escapes and in-place
// character replacement.
//
// Every function here works in place on a NUL-terminated string, never
// moves past its terminator, and does nothing (or returns NULL) for a NULL
// string.
#include <ctype.h>
#include <string.h>

#include <qxcommon/codecs.h>

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr unsigned char kSpecialCR = 0xC0;
constexpr unsigned char kSpecialLF = 0xC1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == kCR || c == kLF; }

void ReplaceByte(char* s, unsigned char from, unsigned char to) {
  for (; *s != '\0'; ++s) {
    if (static_cast<unsigned char>(*s) == from) *s = static_cast<char>(to);
  }
}

}  // namespace

QX_BEGIN_EXTERN_C

char* Nonwhite(char* s) {
  if (s == nullptr) return nullptr;
  while (IsBlank(*s)) ++s;
  return s;
}

const char* NonwhiteConst(const char* s) {
  if (s == nullptr) return nullptr;
  while (IsBlank(*s)) ++s;
  return s;
}

char* Stripcr(char* s) {
  if (s == nullptr) return nullptr;
  char* blanks = nullptr;  // start of the run of blanks just behind us
  char* p = s;
  for (; *p != '\0' && !IsLineEnd(*p); ++p) {
    if (!IsBlank(*p)) {
      blanks = nullptr;
    } else if (blanks == nullptr) {
      blanks = p;
    }
  }
  *p = '\0';
  if (blanks != nullptr) *blanks = '\0';
  return s;
}

char* StripcrOnly(char* s) {
  if (s == nullptr) return nullptr;
  char* p = s;
  while (*p != '\0' && !IsLineEnd(*p)) ++p;
  *p = '\0';
  return s;
}

void ConvertNewLine(char* s) {
  if (s == nullptr) return;
  // One pass with a read and a write position: the escapes that shorten the
  // text pull the rest forward as we go, instead of moving it once per
  // escape. The CR LF written for "\n" is behind the read position, so only
  // line ends that were in the text stop the scan.
  size_t r = 0;
  size_t w = 0;
  while (s[r] != '\0' && !IsLineEnd(s[r])) {
    if (s[r] == '\\') {
      const char next = s[r + 1];
      if (next == 'n') {
        s[w++] = kCR;
        s[w++] = kLF;
        r += 2;
        continue;
      }
      if (next == 't' || next == '\\') {
        s[w++] = next == 't' ? '\t' : '\\';
        r += 2;
        continue;
      }
    }
    s[w++] = s[r++];
  }
  if (w != r) memmove(s + w, s + r, strlen(s + r) + 1);
}

char* CRLF2Special(char* s) {
  if (s == nullptr) return nullptr;
  ReplaceByte(s, static_cast<unsigned char>(kCR), kSpecialCR);
  ReplaceByte(s, static_cast<unsigned char>(kLF), kSpecialLF);
  return s;
}

char* Special2CRLF(char* s) {
  if (s == nullptr) return nullptr;
  ReplaceByte(s, kSpecialCR, static_cast<unsigned char>(kCR));
  ReplaceByte(s, kSpecialLF, static_cast<unsigned char>(kLF));
  return s;
}

void ReplaceCharInPlace(char* s, char find, char replacement) {
  // Replacing the terminator would let the string run on into whatever
  // follows it, so a NUL is never looked for.
  if (s == nullptr || find == '\0') return;
  for (; *s != '\0'; ++s) {
    if (*s == find) *s = replacement;
  }
}

void RemoveSpecialChars(char* s) {
  if (s == nullptr) return;
  for (; *s != '\0'; ++s) {
    // Compared as signed bytes: 0x80-0xFF fall below 0x20 and are replaced.
    const signed char c = static_cast<signed char>(*s);
    if (c < 0x20 || c > 0x7E || c == '<' || c == '>') *s = ' ';
  }
}

void ClearIfUnprintable(char* s, size_t n) {
  if (s == nullptr) return;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0 || !isprint(c)) {
      s[0] = '\0';
      return;
    }
  }
}

QX_END_EXTERN_C
