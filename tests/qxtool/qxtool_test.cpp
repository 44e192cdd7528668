// tests/qxtool/qxtool_test.cpp — the real qxtool binary, run as a child.
#include <gtest/gtest.h>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::RunProcess;

TEST(Qxtool, HelpVersionAndUsageErrors) {
  // An empty in_out or in_err checks nothing, because an empty string is found in any text; it
  // does not mean that the stream must be empty.
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    const char* in_out;  // expected on standard output
    const char* in_err;  // expected on standard error
  };
  // Asking for help or the version succeeds on standard output, while a wrong command line gives 2
  // and speaks on standard error. Running the tool with no arguments shows the usage too, but as
  // an error. The version text here has to change with each release.
  const Row rows[] = {
      {{"--help"}, 0, "Usage: qxtool COMMAND", ""},
      {{"help", "demo"}, 0, "Usage: qxtool demo", ""},
      {{"demo", "--help"}, 0, "Usage: qxtool demo [--dir DIR]", ""},
      {{"--version"}, 0, "qxtool 4.2.2406", ""},
      {{}, 2, "", "Usage: qxtool COMMAND"},
      {{"frobnicate"}, 2, "", "no command 'frobnicate'"},
      {{"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
      {{"help", "frobnicate"}, 2, "", "no command 'frobnicate'"},
      {{"demo", "--bogus"}, 2, "", "qxtool demo: unexpected argument '--bogus'"},
      {{"demo", "--dir"}, 2, "", "qxtool demo: --dir needs a directory"},
      {{"lock", "--help"}, 0, "Usage: qxtool lock", ""},
  };
  for (const Row& r : rows) {
    std::vector<std::string> argv{QXTOOL_PATH};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    std::string joined;
    for (const auto& a : r.args) joined += a + " ";
    SCOPED_TRACE("qxtool " + joined);
    const auto res = RunProcess(argv);
    EXPECT_EQ(r.exit_code, res.exit_code) << res.err;
    EXPECT_NE(std::string::npos, res.out.find(r.in_out)) << res.out;
    EXPECT_NE(std::string::npos, res.err.find(r.in_err)) << res.err;
  }
}

// Every command, present and future, answers --help and refuses an unknown
// option the same way.
TEST(Qxtool, EveryCommandHasHelpAndTheSameUsageErrors) {
  // The commands come from the binary itself, so a new one is tested here without an edit to this
  // test.
  const auto list = RunProcess({QXTOOL_PATH, "--list-commands"});
  ASSERT_EQ(0, list.exit_code);
  size_t count = 0;
  // Walks the list line by line, from one start to just past the next line end. The last line
  // needs its line end as well for the walk to finish.
  for (size_t at = 0; at < list.out.size(); at = list.out.find('\n', at) + 1, ++count) {
    // The name is the part of the line before the first tab.
    const std::string name = list.out.substr(at, list.out.find('\t', at) - at);
    SCOPED_TRACE(name);
    const auto help = RunProcess({QXTOOL_PATH, name, "--help"});
    EXPECT_EQ(0, help.exit_code);
    // The usage must be the very first thing printed, not merely somewhere in the help.
    EXPECT_EQ(0u, help.out.find("Usage: qxtool " + name)) << help.out;
    const auto main_help = RunProcess({QXTOOL_PATH, "--help"});
    // The two spaces before and the one after the name keep it from matching inside a longer name
    // or a sentence.
    EXPECT_NE(std::string::npos, main_help.out.find("  " + name + " ")) << main_help.out;
    const auto bad = RunProcess({QXTOOL_PATH, name, "--no-such-option"});
    EXPECT_EQ(2, bad.exit_code) << bad.out << bad.err;
    // The error begins with the command's own name, so a user can see which command in a pipeline
    // complained.
    EXPECT_EQ(0u, bad.err.find("qxtool " + name + ": ")) << bad.err;
    EXPECT_NE(std::string::npos, bad.err.find("Try 'qxtool " + name + " --help'.")) << bad.err;
    EXPECT_EQ("", bad.out);
  }
  // An empty list would pass the loop without testing anything, so a least number of commands is
  // required.
  EXPECT_GE(count, 8u);
}

// What follows "--" is the command's to read, --help included.
TEST(Qxtool, HelpAfterTheOperandMarkIsNotTheTools) {
  qx::test::TempDir dir;
  // printf receives the characters %s\n and expands them itself. Had the tool taken --help for its
  // own, its usage would be printed in place of that word.
  const auto res = RunProcess({QXTOOL_PATH, "lock", dir.File("l.ini"), "--", "/usr/bin/printf", "%s\\n", "--help"});
  EXPECT_EQ(0, res.exit_code) << res.err;
  EXPECT_EQ("--help\n", res.out);
}

TEST(Qxtool, DemoRunsEveryStepAndNamesItsDirectory) {
  qx::test::TempDir dir;
  // The path lies inside the temporary directory but does not exist yet, so the demo has to create
  // it.
  const std::string target = dir.File("demo");
  const auto res = RunProcess({QXTOOL_PATH, "demo", "--dir", target});
  EXPECT_EQ(0, res.exit_code) << res.out << res.err;
  EXPECT_NE(std::string::npos, res.out.find("files are left in " + target)) << res.out;
  // The count of failures and the mark at a failed step are checked separately, so neither can
  // contradict the other unnoticed.
  EXPECT_NE(std::string::npos, res.out.find(", 0 failed")) << res.out;
  EXPECT_EQ(std::string::npos, res.out.find("(this step failed)")) << res.out;
  // Fragments of the demo's output that show its parts really ran; a change to the demo's wording
  // has to be made here as well.
  for (const char* shown : {"this process's cache saw the other's change: port = 9090", "in words: ",
                            "started it with \"stand up\"", "0% |----|"})
    EXPECT_NE(std::string::npos, res.out.find(shown)) << shown << "\n" << res.out;
  EXPECT_EQ(std::string::npos, res.out.find("a category switched off")) << res.out;
  // The setting must be in the file on disk, not just on the screen, and with a CRLF line end.
  EXPECT_NE(std::string::npos, qx::test::ReadFile(target + "/demo.ini").find("Port=9090\r\n"));
}

}  // namespace

namespace {

// Large input and output at once: the child writes while we still feed it.
TEST(RunProcess, LargeInputAndOutputDoNotDeadlock) {
  // One MiB is far more than a Linux pipe holds by default. If all input were written before any
  // output was read, cat would block on its full output and the test on its full input.
  std::string input(1 << 20, 'x');
  for (size_t i = 0; i < input.size(); i += 100) input[i] = '\n';
  const auto res = qx::test::RunProcess({"/bin/cat"}, input);
  EXPECT_EQ(0, res.exit_code);
  // Only the sizes are compared, so a failure does not print a megabyte of text.
  EXPECT_EQ(input.size(), res.out.size());
}

}  // namespace
