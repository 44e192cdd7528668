// qxcommon/system/cmdline.cpp — splitting a command line into words.
//
// One scanner does both passes: the first only measures (word count and the
// bytes of the words with their NULs), the second writes into the block sized
// by the first. A word is never longer than the text it came from, so the
// measure is exact and the writing pass cannot overrun.
#include "system/cmdline.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "frame/memory.h"

namespace qx {
namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The characters a backslash escapes inside double quotes.
bool EscapesInDoubleQuotes(unsigned char c) { return c == '$' || c == '`' || c == '"' || c == '\\'; }

struct Scan {
  size_t words = 0;
  size_t bytes = 0;      // word texts plus one NUL each
  char* out = nullptr;   // writing pass: where the next byte goes
  char** slots = nullptr;

  void Put(char c) {
    if (out != nullptr) *out++ = c;
    ++bytes;
  }
  void Begin() {
    if (slots != nullptr) slots[words] = out;
    ++words;
  }
  void End() { Put('\0'); }
};

// Scans `text`; false when a quote is left open.
bool ScanWords(const char* text, Scan& scan) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  bool in_word = false;
  for (;;) {
    unsigned char c = *p;
    if (c == '\0' || IsBlank(c)) {
      if (in_word) scan.End();
      in_word = false;
      if (c == '\0') return true;
      ++p;
      continue;
    }
    if (c == '\\' && p[1] == '\n') {  // a continued line: no word starts here
      p += 2;
      continue;
    }
    if (!in_word) {
      scan.Begin();
      in_word = true;
    }
    if (c == '\\') {
      if (p[1] == '\0') {
        scan.Put('\\');
        ++p;
      } else {
        scan.Put(static_cast<char>(p[1]));
        p += 2;
      }
    } else if (c == '\'') {
      ++p;
      while (*p != '\'') {
        if (*p == '\0') return false;
        scan.Put(static_cast<char>(*p++));
      }
      ++p;
    } else if (c == '"') {
      ++p;
      while (*p != '"') {
        if (*p == '\0') return false;
        if (*p == '\\' && p[1] == '\n') {
          p += 2;
        } else if (*p == '\\' && EscapesInDoubleQuotes(p[1])) {
          scan.Put(static_cast<char>(p[1]));
          p += 2;
        } else {
          scan.Put(static_cast<char>(*p++));
        }
      }
      ++p;
    } else {
      scan.Put(static_cast<char>(c));
      ++p;
    }
  }
}

}  // namespace

SplitResult SplitCommandLine(const char* text, char*** argv, int* argc) noexcept {
  if (argv != nullptr) *argv = nullptr;
  if (argc != nullptr) *argc = 0;
  if (text == nullptr || argv == nullptr || argc == nullptr) return SplitResult::kNull;

  Scan measure;
  if (!ScanWords(text, measure)) return SplitResult::kUnterminatedQuote;
  if (measure.words == 0) return SplitResult::kNoWords;
  if (measure.words >= static_cast<size_t>(INT_MAX)) return SplitResult::kNoMemory;

  const size_t slot_bytes = (measure.words + 1) * sizeof(char*);
  if (measure.bytes > SIZE_MAX - slot_bytes) return SplitResult::kNoMemory;
  void* block = Malloc(slot_bytes + measure.bytes);
  if (block == nullptr) return SplitResult::kNoMemory;

  Scan write;
  write.slots = static_cast<char**>(block);
  write.out = static_cast<char*>(block) + slot_bytes;
  (void)ScanWords(text, write);  // same text, same outcome as the measuring pass
  write.slots[write.words] = nullptr;

  *argv = write.slots;
  *argc = static_cast<int>(write.words);
  return SplitResult::kOk;
}

}  // namespace qx
