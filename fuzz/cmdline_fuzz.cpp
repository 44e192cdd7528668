// fuzz/cmdline_fuzz.cpp — the command-line splitter on arbitrary text.
//
// The input is the text (up to its first NUL). Besides staying in bounds,
// the words must survive a round trip: quoted again, in single quotes and in
// double quotes, and joined by blanks, they split into the same words.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "frame/memory.h"
#include "support/fuzz_check.h"
#include "system/cmdline.h"

namespace {

using Words = std::vector<std::string>;

bool Split(const std::string& text, Words* words) {
  char** argv = nullptr;
  int argc = 0;
  const qx::SplitResult rc = qx::SplitCommandLine(text.c_str(), &argv, &argc);
  QX_FUZZ_CHECK(rc == qx::SplitResult::kOk || rc == qx::SplitResult::kNoWords ||
                rc == qx::SplitResult::kUnterminatedQuote);
  words->clear();
  if (rc != qx::SplitResult::kOk) {
    QX_FUZZ_CHECK(argv == nullptr && argc == 0);
    return false;
  }
  QX_FUZZ_CHECK(argc >= 1 && argv[argc] == nullptr);
  for (int i = 0; i < argc; ++i) {
    QX_FUZZ_CHECK(argv[i] != nullptr && strlen(argv[i]) <= text.size());
    words->push_back(argv[i]);
  }
  qx::Free(argv);
  return true;
}

std::string SingleQuoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string DoubleQuoted(const std::string& word) {
  std::string q = "\"";
  for (char c : word) {
    if (c == '$' || c == '`' || c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  Words words;
  if (!Split(text, &words)) return 0;

  static const char* const kBlanks[] = {" ", "\t", "\n", "  \t "};
  std::string single, dbl;
  for (size_t i = 0; i < words.size(); ++i) {
    const char* blank = kBlanks[i % 4];
    single += SingleQuoted(words[i]) + blank;
    dbl += blank + DoubleQuoted(words[i]);
  }
  Words again;
  QX_FUZZ_CHECK(Split(single, &again) && again == words);
  QX_FUZZ_CHECK(Split(dbl, &again) && again == words);
  return 0;
}
