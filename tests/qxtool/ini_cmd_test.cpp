// tests/qxtool/ini_cmd_test.cpp — `qxtool ini`, the real binary.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::ReadFile;
using qx::test::RunProcess;
using qx::test::WriteFile;

// Runs one "qxtool ini" command in a process of its own, so whatever a later call sees must have
// reached the file.
qx::test::ProcessResult Ini(std::vector<std::string> args) {
  args.insert(args.begin(), {QXTOOL_PATH, "ini"});
  return RunProcess(args);
}

// The rows share one file and run in order: "New" can be read only after the row that sets it, and
// the last "sections" depends on the delete before it. A new row has to fit the state left by
// those above.
TEST(QxtoolIni, ReadsAndWrites) {
  qx::test::TempDir dir;
  const std::string f = dir.File("a.ini");
  ASSERT_TRUE(WriteFile(f, "; note\n[Main]\nPath = C:\\dir  \nb=2\n[Other]\n"));
  struct Row { std::vector<std::string> args; int exit_code; std::string out; };
  // Names match without regard to case, so MAIN and path find "Path" in "[Main]". Sections are
  // listed in lower case, while keys keep their spelling and come out sorted: "b" before "Path",
  // though the file has them the other way round. An empty section succeeds with no output,
  // whereas a missing one gives status 1.
  const Row rows[] = {
      {{"get", f, "MAIN", "path"}, 0, "C:\\dir\n"},
      {{"get", f, "main", "none"}, 1, ""},
      {{"sections", f}, 0, "main\nother\n"},
      {{"keys", f, "Main"}, 0, "b\nPath\n"},
      {{"keys", f, "other"}, 0, ""},
      {{"keys", f, "none"}, 1, ""},
      {{"set", f, "main", "New", "x y"}, 0, ""},
      {{"get", f, "main", "new"}, 0, "x y\n"},
      {{"delete", f, "main", "b"}, 0, ""},
      {{"delete", f, "other"}, 0, ""},
      {{"sections", f}, 0, "main\n"},
  };
  for (const Row& r : rows) {
    // The "sections" rows have only two arguments, so the third is read only where there is one.
    SCOPED_TRACE(r.args[0] + " " + (r.args.size() > 2 ? r.args[2] : ""));
    const auto res = Ini(r.args);
    EXPECT_EQ(r.exit_code, res.exit_code) << res.err;
    EXPECT_EQ(r.out, res.out);
    if (r.exit_code != 0) {
      EXPECT_NE("", res.err);
    }
  }
  // A write lays the whole file out anew: the comment line is gone, the section name is in lower
  // case, the keys are sorted, lines end in CRLF and a blank line closes the section.
  EXPECT_EQ("[main]\r\nNew=x y\r\nPath=C:\\dir\r\n\r\n", ReadFile(f));
}

TEST(QxtoolIni, BadInputIsRefusedClearly) {
  qx::test::TempDir dir;
  const std::string f = dir.File("a.ini");
  ASSERT_TRUE(WriteFile(f, "[s]\nk=1\n"));
  struct Row { std::vector<std::string> args; int exit_code; const char* says; };
  // The refused names and values would change the meaning of the file: a line end in the value
  // could open a section "[x]", and a key "a=b" would read back as the key "a". These are usage
  // errors with status 2; trouble with the file itself gives 1.
  const Row rows[] = {
      {{}, 2, "get, set"},
      {{"frob", f}, 2, "unknown action"},
      {{"get", f, "s"}, 2, "too few"},
      {{"set", f, "s", "k", "v", "w"}, 2, "too many"},
      {{"set", f, "s", "a=b", "v"}, 2, "'='"},
      {{"set", f, "s", "k", "1\n[x]"}, 2, "line end"},
      {{"set", f, "a]b", "k", "v"}, 2, "']'"},
      {{"set", f, "s", ";k", "v"}, 2, "begin with"},
      {{"get", dir.File("missing.ini"), "s", "k"}, 1, "does not exist"},
      {{"set", dir.path(), "s", "k", "v"}, 1, "directory"},
      {{"set", dir.File("no/such.ini"), "s", "k", "v"}, 1, "cannot write"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.says);
    const auto res = Ini(r.args);
    EXPECT_EQ(r.exit_code, res.exit_code);
    EXPECT_NE(std::string::npos, res.err.find(r.says)) << res.err;
  }
  // The file still has its LF line ends, so it was not even rewritten with the same content.
  EXPECT_EQ("[s]\nk=1\n", ReadFile(f));
}

TEST(QxtoolIni, WorksBesideAnotherProcessWriting) {
  qx::test::TempDir dir;
  const std::string f = dir.File("a.ini");
  // A shell loop of writes runs while this test writes its own keys.
  const std::string loop = std::string("for i in $(seq 60); do '") + QXTOOL_PATH + "' ini set '" + f +
                           "' w k$i $i || exit 1; done";
  // The child only replaces itself with the shell. Should that fail, _exit leaves without running
  // the test program's exit handlers, and status 127 fails the check after waitpid.
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", loop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  for (int i = 0; i < 60; ++i) {
    const std::string v = std::to_string(i);
    ASSERT_EQ(0, Ini({"set", f, "t", "k" + v, v}).exit_code);
    // Reading back at once shows that a write by the other process has not replaced the file with
    // an older state.
    const auto got = Ini({"get", f, "t", "k" + v});
    ASSERT_EQ(v + "\n", got.out) << got.err;
  }
  int status = 0;
  // The shell must have ended before its keys are checked, or the last ones might not be written
  // yet.
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The shell counts from 1 to 60, the loop above from 0 to 59. If one writer had overwritten the
  // other's change, a key would be missing from "w" or "t".
  for (int i = 1; i <= 60; ++i) {
    EXPECT_EQ(std::to_string(i) + "\n", Ini({"get", f, "w", "k" + std::to_string(i)}).out);
  }
  const std::string keys = Ini({"keys", f, "t"}).out;
  EXPECT_EQ(60, std::count(keys.begin(), keys.end(), '\n'));
}

}  // namespace
