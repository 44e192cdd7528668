// qxcommon/strings/tokens.cpp
//
// glibc's strtok keeps one position for the whole process, so two threads
// tokenizing at once would read each other's text. strtok_r over a
// thread_local position gives each thread its own, as the interface
// promises.
#include "strings/tokens.h"

#include <string.h>

namespace qx {
namespace {
thread_local char* t_position = nullptr;
}  // namespace

char* ThreadStrtok(char* text, const char* delims, char** context) noexcept {
  if (delims == nullptr || context == nullptr) return nullptr;
  if (text == nullptr && t_position == nullptr) return nullptr;  // nothing to continue
  char* token = strtok_r(text, delims, &t_position);
  if (token == nullptr) t_position = nullptr;
  return token;
}

}  // namespace qx
