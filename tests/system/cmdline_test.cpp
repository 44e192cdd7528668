// tests/system/cmdline_test.cpp — splitting command lines into words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/memory.h"
#include "support/sweep.h"
#include "system/cmdline.h"

namespace {

using Words = std::vector<std::string>;

// Runs one split and checks what must hold for each result: on kOk the array ends in a null
// pointer at argv[argc], on any other result there is no array and the count is 0. The words are
// copied out, so callers have nothing to free.
qx::SplitResult Split(const char* text, Words* words) {
  char** argv = nullptr;
  // Starts at -1 so that the check for 0 on failure passes only if SplitCommandLine stored the
  // count itself.
  int argc = -1;
  const qx::SplitResult rc = qx::SplitCommandLine(text, &argv, &argc);
  words->clear();
  if (rc == qx::SplitResult::kOk) {
    for (int i = 0; i < argc; ++i) words->push_back(argv[i]);
    EXPECT_EQ(nullptr, argv[argc]);
  } else {
    EXPECT_EQ(nullptr, argv);
    EXPECT_EQ(0, argc);
  }
  qx::Free(argv);
  return rc;
}

TEST(CommandLine, SplitsByShellQuotingRules) {
  struct Row {
    const char* text;
    Words words;
  };
  const Row rows[] = {
      {"prog", {"prog"}},
      {"  prog \t a\n b  ", {"prog", "a", "b"}},
      {"'/opt/my apps/prog' x", {"/opt/my apps/prog", "x"}},
      {"\"/opt/my apps/prog\" x", {"/opt/my apps/prog", "x"}},
      {"/opt/my\\ apps/prog", {"/opt/my apps/prog"}},
      {"p '' \"\"", {"p", "", ""}},                      // quotes make empty words
      {"p a'b c'd", {"p", "ab cd"}},                      // quotes join what touches them
      {"p 'it''s' \"it's\"", {"p", "its", "it's"}},
      {"p 'a\\b' 'x\"y'", {"p", "a\\b", "x\"y"}},          // nothing escapes in '...'
      {"p \"a\\\"b\" \"\\$\\`\\\\\" \"\\n\\'\"", {"p", "a\"b", "$`\\", "\\n\\'"}},
      {"p \\'x \\\" \\\\ \\a", {"p", "'x", "\"", "\\", "a"}},
      {"p a\\\nb \\\n c", {"p", "ab", "c"}},            // continued lines
      {"p \"a\\\nb\"", {"p", "ab"}},
      {"p x\\", {"p", "x\\"}},                            // a final backslash stays
      // Nothing of a shell but its quoting.
      {"p ; rm -rf / | cat > f && $(id) `id` $HOME *.c ~ # c",
       {"p", ";", "rm", "-rf", "/", "|", "cat", ">", "f", "&&", "$(id)", "`id`", "$HOME", "*.c", "~",
        "#", "c"}},
      {"p a;b|c", {"p", "a;b|c"}},
      {"p \xC3\xA9\xFF", {"p", "\xC3\xA9\xFF"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Words words;
    ASSERT_EQ(qx::SplitResult::kOk, Split(r.text, &words));
    EXPECT_EQ(r.words, words);
  }
}

TEST(CommandLine, RefusesWhatNamesNoProgram) {
  struct Row {
    const char* text;
    qx::SplitResult result;
  };
  // A lone continued line gives no words, whereas an empty pair of quotes would give one empty
  // word. In the third "open" row the text ends in \", an escaped quote, so the quote before
  // "open" is still not closed.
  const Row rows[] = {
      {nullptr, qx::SplitResult::kNull},
      {"", qx::SplitResult::kNoWords},
      {" \t\n ", qx::SplitResult::kNoWords},
      {"\\\n", qx::SplitResult::kNoWords},
      {"p 'open", qx::SplitResult::kUnterminatedQuote},
      {"p \"open", qx::SplitResult::kUnterminatedQuote},
      {"p \"open\\\"", qx::SplitResult::kUnterminatedQuote},
      {"'", qx::SplitResult::kUnterminatedQuote},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text == nullptr ? "(null)" : r.text);
    Words words;
    EXPECT_EQ(r.result, Split(r.text, &words));
  }
  char** argv = nullptr;
  // Split passes both out pointers in each call, so the null count pointer has to be tried
  // directly.
  EXPECT_EQ(qx::SplitResult::kNull, qx::SplitCommandLine("p", &argv, nullptr));
  EXPECT_EQ(nullptr, argv);
}

TEST(CommandLine, AllocationFailureIsReported) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    char** argv = nullptr;
    int argc = 0;
    const qx::SplitResult rc = qx::SplitCommandLine("prog 'a b' c", &argv, &argc);
    // Both outcomes are accepted, but each must be complete: a failed allocation gives kNoMemory
    // and no array, otherwise the words are prog, "a b" and c, which makes argc 3.
    s.Expect(rc == (s.failed() ? qx::SplitResult::kNoMemory : qx::SplitResult::kOk));
    s.Expect(s.failed() ? argv == nullptr : argc == 3);
    qx::Free(argv);
  });
}

}  // namespace
