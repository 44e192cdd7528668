// tests/qxtool/trace_cmd_test.cpp — `qxtool trace`, the real binary, and a
// host that reads what it wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::ReadFile;
using qx::test::RunProcess;
using qx::test::WriteFile;

// Runs the trace command in a child process and compares its exit code, output and the settings
// file it leaves. The fixture starts each test with an empty qxtrace.ini in its own temporary
// directory, and Env() makes that directory drive C:, so the tool and the host process started
// later both reach the same file. Trace() puts the program and subcommand in front of the
// arguments it is given.
class QxtoolTrace : public ::testing::Test {
 protected:
  // A shared settings file at the root of drive C:, as operators keep one.
  void SetUp() override { ASSERT_TRUE(WriteFile(ini(), "")); }
  std::string ini() const { return dir_.File("qxtrace.ini"); }
  std::vector<std::string> Env() const { return {"QXCOMMON_DRIVE_C=" + dir_.path(), "QXCOMMON_MESSAGEBOX="}; }
  qx::test::ProcessResult Trace(std::vector<std::string> args) {
    args.insert(args.begin(), {QXTOOL_PATH, "trace"});
    return RunProcess(args, "", Env());
  }
  qx::test::TempDir dir_;
};

TEST_F(QxtoolTrace, EditsAndShowsTheFile) {
  struct Row {
    std::vector<std::string> args;
    int exit_code;
  } rows[] = {
      {{"off"}, 0},
      {{"category", "net", "stdout;LOG"}, 0},
      {{"category", "quiet", "none"}, 0},
      {{"log", "C:\\logs\\t.log"}, 0},
      {{}, 2},
      {{"loud"}, 2},
      {{"on", "extra"}, 2},
      {{"category", "net", "printer"}, 2},
      {{"category", "a=b", "log"}, 2},
      {{"category", "x\ny", "log"}, 2},
      {{"log", ""}, 2},
  };
  // The rows share one file and run in order, so the text checked below is the sum of the accepted
  // rows; a refused row must leave no mark on it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.empty() ? "" : row.args[0]);
    const auto r = Trace(row.args);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    if (row.exit_code != 0) {
      EXPECT_NE(r.err, "");
    }
  }
  // "stdout;LOG" is stored in lower case and sorted as log;stdout, and none as an empty value. The
  // asserts and syntax switches appear as on although no row set them.
  EXPECT_EQ(ReadFile(ini()),
            "[trace categories]\r\nnet=log;stdout\r\nquiet=\r\n\r\n"
            "[trace settings]\r\nassertsEnabled=on\r\nsyntaxEnabled=on\r\ntraceLogfile=C:\\logs\\t.log\r\ntracesEnabled=off\r\n\r\n");
  const auto r = Trace({"show"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "file: C:\\qxtrace.ini\ntraces: off\nasserts: on\nsyntax: on\nlog: C:\\logs\\t.log\n"
                   "category net: log;stdout\ncategory quiet: none\n");
}

TEST_F(QxtoolTrace, AHostFollowsTheChanges) {
  ASSERT_EQ(Trace({"category", "net", "stdout"}).exit_code, 0);
  auto host = RunProcess({DIAG_CHILD, "start", "log", "net", "a.cpp", "1", "seen %d\n", "1"}, "", Env());
  EXPECT_EQ(host.out, "start=1\n(       a.cpp:1   )[net     ] seen 1\n");
  ASSERT_EQ(Trace({"off"}).exit_code, 0);
  host = RunProcess({DIAG_CHILD, "start", "log", "net", "a.cpp", "1", "seen %d\n", "2"}, "", Env());
  EXPECT_EQ(host.out, "start=1\n");
  ASSERT_EQ(Trace({"on"}).exit_code, 0);
  ASSERT_EQ(Trace({"category", "net", "none"}).exit_code, 0);
  // Traces are on again here, but net now has no destination, so the host still prints nothing for
  // it.
  host = RunProcess({DIAG_CHILD, "start", "log", "net", "a.cpp", "1", "seen %d\n", "3"}, "", Env());
  EXPECT_EQ(host.out, "start=1\n");
}

}  // namespace
