// tests/config/messages_test.cpp — message files, placeholders and
// environment blocks.
#include <qxcommon/config.h>
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using qx::test::TempDir;

// Each row offers two arguments and gives the result code with the text left behind. %s, %d and %c
// all insert the next argument as text, while %1 and %2 pick one by position and may repeat it.
TEST(ExpandString, Placeholders) {
  struct Row {
    const char* format;
    const char* a1;
    const char* a2;
    int result;
    const char* text;
  } rows[] = {
      {"File %1 not found in %2 (%1)", "a.txt", "C:\\dir", 0, "File a.txt not found in C:\\dir (a.txt)"},
      {"Copied %s to %s", "x", "y", 0, "Copied x to y"},
      {"%s then %1", "x", "y", 0, "x then x"},
      {"%1 %s", "x", "y", 0, "x y"},          // %s takes the next one not yet taken
      {"%2 %s", "x", "y", -1, ""},            // ... which after %2 is a third
      {"%d/%c", "x", "y", 0, "x/y"},
      {"100\\%", "x", "y", 0, "100%"},
      {"a\\b\\", "x", "y", 0, "a\\b\\"},      // a backslash alone is text
      {"%12", "x", "y", 0, "x2"},            // one digit selects
      {"", "x", "y", 0, ""},
      {"100%", "x", "y", -1, ""},
      {"%5", "x", "y", -1, ""},
      {"%%", "x", "y", -1, ""},
      {"%x", "x", "y", -1, ""},
      {"ok %s %s %s", "x", "y", -1, ""},      // a third argument was not given
      {"%3", "x", "y", -1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.format);
    // The old content shows that a failing row empties the text instead of leaving it untouched.
    CCString text("old");
    EXPECT_EQ(r.result, xExpandStringChecked(text, r.format, r.a1, r.a2));
    EXPECT_STREQ(r.text, text);
  }
}

// Covers what the table cannot: null arguments, more than two arguments, and a format or argument
// that lies in the string being written.
TEST(ExpandString, VariadicNullAndAliasedArguments) {
  CCString text("old");
  EXPECT_EQ(-1, xExpandString(text, nullptr, "x"));
  EXPECT_STREQ("old", text);  // a null format leaves it alone
  // A null argument expands to nothing but still counts as taken, so %2 is "b". The cast gives the
  // null the pointer type of a text argument.
  EXPECT_EQ(0, xExpandString(text, "[%s][%2]", static_cast<const char*>(nullptr), "b"));
  EXPECT_STREQ("[][b]", text);
  // After %4 the next argument not yet taken is the fifth, so %s gives "e".
  EXPECT_EQ(0, xExpandString(text, "%1 %2 %3 %4 %s", "a", "b", "c", "d", "e"));
  EXPECT_STREQ("a b c d e", text);
  // One digit selects: "%12" takes one argument, not twelve.
  EXPECT_EQ(0, xExpandString(text, "%12%s", "x", "y"));
  EXPECT_STREQ("x2y", text);
  // The format and the arguments inside the string being built.
  text = "<%s>";
  // The text is both format and argument. Its %s is replaced by the whole old text "<%s>", and the
  // inserted %s is not expanded again. The old content must therefore survive until the result is
  // built.
  EXPECT_EQ(0, xExpandString(text, text, static_cast<const char*>(text)));
  EXPECT_STREQ("<<%s>>", text);
  text = "abc %1";
  // Skipping four characters makes "%1" the format, while the argument is the whole "abc %1". The
  // result equals the old text, though both pointers lead into the buffer being replaced.
  EXPECT_EQ(0, xExpandStringChecked(text, text.GetPointer() + 4, text.GetPointer()));
  EXPECT_STREQ("abc %1", text);
  // Any string type converts; the count is checked.
  CCString arg("z");
  // One argument is enough here, since %s takes it and %1 names the same one again.
  EXPECT_EQ(0, xExpandStringChecked(text, "%s%1", arg));
  EXPECT_STREQ("zz", text);
  // The second %s needs an argument that was not passed. Unlike a null format, this failure
  // empties the text.
  EXPECT_EQ(-1, xExpandStringChecked(text, "%s%s", arg));
  EXPECT_STREQ("", text);
  // With no placeholder in the format, the null argument array does no harm, even with a count of
  // 5.
  EXPECT_EQ(0, xExpandStringArgs(text, "plain", nullptr, 5));
  EXPECT_STREQ("plain", text);
}

// Whichever allocation fails, the caller sees the complete text with 0 or an empty text with -1,
// never "previous text" or half a result.
TEST(ExpandString, EveryAllocationFailureEmptiesTheText) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCString text("previous text");
    // %s comes after %1, %2 and a second %1. It takes the third argument, "z", because it
    // continues past the highest one taken and not past the last one named.
    const int r = xExpandStringChecked(text, "File %1 not found in %2 (%1) %s", "a.txt", "C:\\dir", "z");
    if (r == 0) {
      EXPECT_STREQ("File a.txt not found in C:\\dir (a.txt) z", text);
    } else {
      // The format and arguments are valid, so -1 is acceptable only if the sweep made an
      // allocation fail.
      EXPECT_TRUE(s.failed());
      EXPECT_EQ(-1, r);
      EXPECT_STREQ("", text);
    }
  });
}

// Gives each test a started message store and its own file in a temporary directory. The entries
// cover a format with placeholders, a text with backslashes but no '%', a malformed format and a
// section in mixed case.
class MessagesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, MessageStoreStartup());
    file_ = dir_.File("messages.ini");
    ASSERT_TRUE(qx::test::WriteFile(file_,
                                    "[errors]\r\n"
                                    "notfound = File %1 not found in %2 (%1)\r\n"
                                    "plain=C:\\temp\\ is full\r\n"
                                    "bad=100%\r\n"
                                    "[Greetings]\r\n"
                                    "Hello=Hello, %s!\r\n"));
  }
  // Also runs after a test that has already cleaned up the store, so a second cleanup must do no
  // harm.
  void TearDown() override { MessageStoreCleanup(); }

  TempDir dir_;
  std::string file_;
};

// Blanks around '=' are not part of the message: "notfound = File" is read as "File ...". What
// cannot be found gives the caller's default.
TEST_F(MessagesTest, LookupsAndDefaults) {
  const char* f = file_.c_str();
  EXPECT_STREQ("File %1 not found in %2 (%1)", xGetMessageString("errors", "notfound", "d", f));
  // The file has [Greetings] and Hello, so both section and key match without regard to case.
  EXPECT_STREQ("Hello, %s!", xGetMessageString("GREETINGS", "hello", "d", f));
  EXPECT_STREQ("d", xGetMessageString("errors", "missing", "d", f));
  EXPECT_STREQ("d", xGetMessageString("nosection", "plain", "d", f));
  // A missing file, an empty section, a null key and an empty file name are all treated like a
  // missing entry.
  EXPECT_STREQ("d", xGetMessageString("errors", "plain", "d", dir_.File("none.ini").c_str()));
  EXPECT_STREQ("d", xGetMessageString("", "plain", "d", f));
  EXPECT_STREQ("d", xGetMessageString("errors", nullptr, "d", f));
  EXPECT_STREQ("d", xGetMessageString("errors", "plain", "d", ""));
  // A null default comes back as an empty string, so the result is not null even then.
  const char* none = xGetMessageString("errors", "plain", nullptr, f);
  ASSERT_NE(nullptr, none);
  EXPECT_STREQ("", none);
  MessageStoreCleanup();
  EXPECT_STREQ("d", xGetMessageString("errors", "plain", "d", f));  // not started
}

// A message is looked up first and then expanded with the arguments given, and the default goes
// through the same expansion.
TEST_F(MessagesTest, FormattedMessages) {
  const char* f = file_.c_str();
  CCString text("old");
  EXPECT_STREQ("File a.txt not found in C:\\dir (a.txt)",
               xGetFormatedMessageString(text, "errors", "notfound", "", f, "a.txt", "C:\\dir"));
  EXPECT_STREQ("File a.txt not found in C:\\dir (a.txt)",
               xGetFormatedMessageStringChecked(text, "errors", "notfound", "", f, "a.txt", "C:\\dir"));
  // Without '%' the text stays as it is, backslashes included.
  EXPECT_STREQ("C:\\temp\\ is full", xGetFormatedMessageString(text, "errors", "plain", "", f));
  // The entry is "100%", and a '%' at the end is a malformed format, so the result is empty.
  EXPECT_STREQ("", xGetFormatedMessageString(text, "errors", "bad", "", f));
  EXPECT_STREQ("Default x", xGetFormatedMessageString(text, "errors", "none", "Default %s", f, "x"));
  // Fewer arguments than the message takes: empty, never a read past them.
  EXPECT_STREQ("", xGetFormatedMessageStringChecked(text, "errors", "notfound", "", f, "a.txt"));
  // The default inside the text it replaces.
  text = "keep %s";
  // The default points into text, so it has to be used up before the result overwrites it.
  EXPECT_STREQ("keep me", xGetFormatedMessageStringChecked(text, "errors", "none", text, f, "me"));
  text = "no placeholder";
  EXPECT_STREQ("no placeholder", xGetFormatedMessageString(text, "errors", "none", text, f));
}

// The store keeps what it read first. A change on disk shows only after a cleanup and a new start.
TEST_F(MessagesTest, AFileIsReadOnceUntilTheNextStart) {
  const char* f = file_.c_str();
  EXPECT_STREQ("Hello, %s!", xGetMessageString("greetings", "hello", "d", f));
  ASSERT_TRUE(qx::test::WriteFile(file_, "[greetings]\r\nhello=Bonjour, %s !\r\n"));
  EXPECT_STREQ("Hello, %s!", xGetMessageString("greetings", "hello", "d", f));
  const std::string before = qx::test::ReadFile(file_);
  MessageStoreCleanup();
  // The store still held the older "Hello, %s!" at cleanup, so writing it back would have undone
  // the change to the file.
  EXPECT_EQ(before, qx::test::ReadFile(file_));  // never written back
  ASSERT_EQ(1, MessageStoreStartup());
  EXPECT_EQ(1, MessageStoreStartup());  // already there
  EXPECT_STREQ("Bonjour, %s !", xGetMessageString("greetings", "hello", "d", f));
}

// Even threads format a message from one file while odd threads fetch plain text from another, so
// lookups in both files overlap.
TEST_F(MessagesTest, ThreadsLookUpAtOnce) {
  const std::string other = dir_.File("other.ini");
  ASSERT_TRUE(qx::test::WriteFile(other, "[a]\r\nb=other text\r\n"));
  // Counts mismatches across all 3000 lookups, and is atomic because six threads may add to it.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 500; ++k) {
        // Each round has its own text, so the threads share the store but no output string.
        CCString text;
        if (i % 2 == 0) {
          xGetFormatedMessageStringChecked(text, "greetings", "hello", "", file_.c_str(), "you");
          if (strcmp(text, "Hello, you!") != 0) ++wrong;
        } else if (strcmp(xGetMessageString("a", "b", "d", other.c_str()), "other text") != 0) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(0, wrong.load());
}

// Uses no fixture, so the store is not running at first. Library startup brings it up and library
// cleanup takes it down, and outside that span the default is returned.
TEST(MessageStore, ComesWithTheLibrary) {
  TempDir dir;
  const std::string file = dir.File("m.ini");
  ASSERT_TRUE(qx::test::WriteFile(file, "[a]\r\nb=text\r\n"));
  EXPECT_STREQ("d", xGetMessageString("a", "b", "d", file.c_str()));
  ASSERT_EQ(1, Qxcommon_startup());
  EXPECT_STREQ("text", xGetMessageString("a", "b", "d", file.c_str()));
  Qxcommon_cleanup();
  EXPECT_STREQ("d", xGetMessageString("a", "b", "d", file.c_str()));
}

// With a name that occurs twice, GetEnvironmentStringEX and GetEnvironmentString give the first
// value, GetEnvironmentString2 the last: PATH yields "a" and then "b".
TEST(EnvironmentStrings, Blocks) {
  // PATHX must not be taken for PATH. EMPTY= is present with an empty value, so it yields "" and
  // not the default.
  char e1[] = "PATH=a", e2[] = "HOME=/h", e3[] = "PATH=b", e4[] = "EMPTY=", e5[] = "PATHX=c";
  char* env[] = {e1, e2, e3, e4, e5, nullptr};
  // The last four rows give the default: names match in full and by case, and neither an empty
  // name nor one that contains '=' finds anything.
  struct Row {
    const char* name;
    const char* first;
    const char* last;
  } rows[] = {
      {"PATH", "a", "b"},  {"HOME", "/h", "/h"},   {"EMPTY", "", ""},     {"PATHX", "c", "c"},
      {"Path", "def", "def"}, {"PAT", "def", "def"}, {"", "def", "def"}, {"PATH=a", "def", "def"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    char buf[16];
    EXPECT_STREQ(r.first, GetEnvironmentStringEX(r.name, "def", env));
    // The return value is the length of the copied text without its NUL.
    EXPECT_EQ(strlen(r.first), GetEnvironmentString(r.name, "def", buf, sizeof buf, env));
    EXPECT_STREQ(r.first, buf);
    EXPECT_EQ(strlen(r.last), GetEnvironmentString2(r.name, "def", buf, sizeof buf, env));
    EXPECT_STREQ(r.last, buf);
  }
  // Starts with known content so that the check after the refused calls can show that none of them
  // wrote to it.
  char buf[4] = "xyz";
  EXPECT_EQ(nullptr, GetEnvironmentStringEX(nullptr, "d", env));
  EXPECT_EQ(nullptr, GetEnvironmentStringEX("PATH", nullptr, env));
  EXPECT_EQ(nullptr, GetEnvironmentStringEX("PATH", "d", nullptr));
  EXPECT_EQ(0u, GetEnvironmentString("PATH", "d", buf, 0, env));
  EXPECT_EQ(0u, GetEnvironmentString2("PATH", "d", buf, sizeof buf, nullptr));
  EXPECT_EQ(0u, GetEnvironmentString("PATH", "d", nullptr, sizeof buf, env));
  EXPECT_STREQ("xyz", buf);
  EXPECT_EQ(2u, GetEnvironmentString("HOME", "d", buf, 3, env));  // cut to size - 1
  EXPECT_STREQ("/h", buf);
  // A block that holds only its terminator is valid and leads to the default.
  char* none[] = {nullptr};
  EXPECT_STREQ("d", GetEnvironmentStringEX("PATH", "d", none));
}

TEST(EnvironmentStrings, ProcessEnvironment) {
  ASSERT_EQ(0, setenv("QX_MESSAGES_TEST_VAR", "some value", 1));
  char buf[8];
  // "some value" has 10 characters. The 8-byte buffer takes 7 and the NUL, and the result is the 7
  // copied, not the full length.
  EXPECT_EQ(7u, _GetEnvironmentString("QX_MESSAGES_TEST_VAR", "d", buf, sizeof buf));
  EXPECT_STREQ("some va", buf);
  EXPECT_EQ(1u, _GetEnvironmentString("QX_MESSAGES_TEST_UNSET", "d", buf, sizeof buf));
  EXPECT_STREQ("d", buf);
  // The name in lower case is a different variable, so the empty default is copied and 0 is its
  // length.
  EXPECT_EQ(0u, _GetEnvironmentString("qx_messages_test_var", "", buf, sizeof buf));
  EXPECT_EQ(0u, _GetEnvironmentString(nullptr, "d", buf, sizeof buf));
  EXPECT_EQ(0u, _GetEnvironmentString("X", "d", buf, 0));
  // Removes the variable so that later tests in this process do not see it.
  unsetenv("QX_MESSAGES_TEST_VAR");
}

}  // namespace
