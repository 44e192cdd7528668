// tests/diagnostics/trace_test.cpp — trace settings, trace lines and
// assertion reports, each scenario in a fresh process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <qxcommon/diagnostics.h>
#include <qxcommon/strings.h>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::ProcessResult;
using qx::test::ReadFile;
using qx::test::RunProcess;
using qx::test::WriteFile;

// Starts a child process with a prepared settings file, then compares its output, the log and the
// rewritten settings byte for byte. The fixture gives a test its own program directory, drive C:
// and output files, which persist between runs of the same test, so a test that needs a clean file
// removes or rewrites it. Settings files use CRLF line ends and paths appear with backslashes. The
// last test calls the time formatter directly.
std::string WindowsForm(std::string p) {
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

// A private executable directory, drive C: and output files per test.
class Trace : public ::testing::Test {
 protected:
  // The program is copied because start-up looks for qxtrace.ini and qxtrace.log beside the
  // running executable; a shared copy would mix the files of different tests.
  void SetUp() override {
    std::filesystem::create_directory(bin());
    std::filesystem::create_directory(drive());
    std::filesystem::copy_file(DIAG_CHILD, exe());
  }
  std::string bin() const { return dir_.File("bin"); }
  std::string drive() const { return dir_.File("c"); }
  std::string exe() const { return bin() + "/diag_child"; }
  std::string ini() const { return bin() + "/qxtrace.ini"; }
  std::string log() const { return bin() + "/qxtrace.log"; }
  std::string debug() const { return dir_.File("debug.out"); }

  // The answer scripts the message boxes of the whole run, and an empty one leaves them at their
  // default button.
  ProcessResult Run(std::vector<std::string> steps, const std::string& answer = "") {
    steps.insert(steps.begin(), exe());
    return RunProcess(steps, "",
                      {"QXCOMMON_DRIVE_C=" + drive(), "QXCOMMON_DEBUG_OUTPUT=" + debug(),
                       "QXCOMMON_MESSAGEBOX=" + answer, "QXCOMMON_REGISTRY_DIR=" + dir_.File("reg"),
                       "QXCOMMON_EVENTLOG_FILE=" + dir_.File("events.log")});
  }
  // A settings file next to the executable with every switch on and these
  // category lines.
  void Settings(const std::string& categories) {
    // A failed ASSERT returns from this helper alone: the test is marked as failed, but its
    // remaining steps still run.
    ASSERT_TRUE(WriteFile(ini(), "[trace settings]\r\nassertsEnabled=on\r\nsyntaxEnabled=on\r\n"
                                 "traceLogfile=" + WindowsForm(log()) + "\r\ntracesEnabled=on\r\n\r\n"
                                 "[trace categories]\r\n" + categories));
  }

  qx::test::TempDir dir_;
};

TEST_F(Trace, FreshSystemGetsTheFileNextToTheExecutable) {
  ProcessResult r = Run({"start", "paths"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "start=1\nini=" + WindowsForm(ini()) + "\nlog=" + WindowsForm(log()) + "\n");
  EXPECT_EQ(ReadFile(ini()), "[trace settings]\r\nassertsEnabled=on\r\nsyntaxEnabled=on\r\ntraceLogfile=" +
                                 WindowsForm(log()) + "\r\ntracesEnabled=on\r\n\r\n");
}

TEST_F(Trace, DriveCIsPreferredWhereItsFilesExist) {
  // A log file at the root moves only the log.
  ASSERT_TRUE(WriteFile(drive() + "/qxtrace.log", ""));
  ProcessResult r = Run({"start", "paths"});
  EXPECT_EQ(r.out, "start=1\nini=" + WindowsForm(ini()) + "\nlog=C:\\qxtrace.log\n");

  // A settings file at the root is the one used; a directory of that name
  // does not count.
  std::filesystem::remove(ini());
  ASSERT_TRUE(WriteFile(drive() + "/qxtrace.ini", "[trace settings]\r\ntraceLogfile=D:\\logs\\t.log\r\n"));
  r = Run({"start", "paths"});
  EXPECT_EQ(r.out, "start=1\nini=C:\\qxtrace.ini\nlog=D:\\logs\\t.log\n");
  EXPECT_FALSE(std::filesystem::exists(ini()));

  std::filesystem::remove(drive() + "/qxtrace.ini");
  std::filesystem::create_directory(drive() + "/qxtrace.ini");
  r = Run({"start", "paths"});
  // The log stays on C: because the empty qxtrace.log from the first step is still there.
  EXPECT_EQ(r.out, "start=1\nini=" + WindowsForm(ini()) + "\nlog=C:\\qxtrace.log\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(ini()));
}

TEST_F(Trace, ANullLogPathDeletesTheKey) {
  ProcessResult r = Run({"start", "setlog", "D:\\logs\\t.log", "paths", "setlog", "(null)", "paths"});
  // Deleting the key brings back the default path beside the executable instead of leaving the log
  // without a path.
  EXPECT_EQ(r.out, "start=1\nsetlog=1\nini=" + WindowsForm(ini()) + "\nlog=D:\\logs\\t.log\nsetlog=1\nini=" +
                       WindowsForm(ini()) + "\nlog=" + WindowsForm(log()) + "\n");
  EXPECT_EQ(ReadFile(ini()).find("traceLogfile"), std::string::npos);
}

TEST_F(Trace, CategoryValuesAndRewrites) {
  Settings("a=stdout;debugger\r\nb=LOG\r\nc=stdout;on\r\nd=printer\r\ne=\r\n"
           "f=__INVALID_VALUE__\r\ng=syslog;popup\r\n");
  ProcessResult r = Run({"start", "cat", "a", "cat", "b", "cat", "c", "cat", "d", "cat", "e", "cat", "f",
                         "cat", "g", "cat", "new", "catnull"});
  // The result adds up bits: stdout 1, log 2, popup 4, debugger 8, syslog 16. So a is 1 + 8 = 9
  // and g is 16 + 4 = 20. An unlisted category starts as log, an unknown word such as "printer"
  // gives 0, and a null name gives 0.
  EXPECT_EQ(r.out, "start=1\na=9\nb=2\nc=2\nd=0\ne=0\nf=2\ng=20\nnew=2\nnull=0\n");
  const std::string text = ReadFile(ini());
  const size_t at = text.find("[trace categories]");
  // Cuts from the section header through the blank line that ends it; the 4 is the length of the
  // two CRLF pairs.
  const std::string cats = text.substr(at, text.find("\r\n\r\n", at) + 4 - at);
  // Reading rewrites c and f to "log" and adds "new"; the other entries, even the unknown
  // "printer", keep their text.
  EXPECT_EQ(cats,
            "[trace categories]\r\na=stdout;debugger\r\nb=LOG\r\nc=log\r\nd=printer\r\ne=\r\nf=log\r\n"
            "g=syslog;popup\r\nnew=log\r\n\r\n");
}

TEST_F(Trace, CategorySetWritesKindsInFixedOrder) {
  Settings("");
  ProcessResult r = Run({"start", "catset", "x", "31", "catset", "y", "0", "catset", "z", "0x10A",
                         // Text the file cannot hold is refused, so no line is injected.
                         "catset", "evil\r\n[trace settings]\r\ntraceLogfile=D:\\x", "2", "catset", "a=b", "2",
                         "cat", "x", "cat", "y", "cat", "z"});
  // Bits without an output are dropped: 0x10A is 256 + 8 + 2, and 10 remains. Zero is stored as an
  // empty value, which reads back as 0 and does not fall back to log.
  EXPECT_EQ(r.out, "start=1\nx=31\ny=0\nz=10\n");
  const std::string text = ReadFile(ini());
  EXPECT_NE(text.find("\r\nx=log;stdout;popup;debugger;syslog\r\ny=\r\nz=log;debugger\r\n"), std::string::npos);
  EXPECT_EQ(text.find("evil"), std::string::npos);
  EXPECT_EQ(text.find("D:\\x"), std::string::npos);
  EXPECT_EQ(text.find("a=b"), std::string::npos);
}

TEST_F(Trace, SwitchReadings) {
  // "on", "TRUE" and "1" turn a switch on; other text, including an empty value, turns it off. The
  // assert and syntax keys are absent from these files and read as on.
  struct Row {
    const char* value;
    int on;
  } rows[] = {{"on", 1}, {"TRUE", 1}, {"1", 1}, {"yes", 0}, {"off", 0}, {"", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    ASSERT_TRUE(WriteFile(ini(), std::string("[trace settings]\r\ntracesEnabled=") + row.value + "\r\n"));
    ProcessResult r = Run({"cache", "switches"});
    EXPECT_EQ(r.out, "traces=" + std::to_string(row.on) + " asserts=1 syntax=1\n");
  }
  // Start-up writes the normal form back.
  ASSERT_TRUE(WriteFile(ini(), "[trace settings]\r\ntracesEnabled=TRUE\r\nassertsEnabled=yes\r\n"));
  Run({"start"});
  const std::string text = ReadFile(ini());
  EXPECT_NE(text.find("tracesEnabled=on\r\n"), std::string::npos);
  // The value "yes" is not a form of on, so start-up writes it back as off.
  EXPECT_NE(text.find("assertsEnabled=off\r\n"), std::string::npos);
}

TEST_F(Trace, NothingBeforeStartUpOrAfterCleanUp) {
  Settings("net=log\r\n");
  // The "end" step repeats the trace clean-up that "cleanup" already did, so a second call has to
  // be harmless. Category and switch queries give 0 both before start-up and after the end.
  ProcessResult r = Run({"switches", "cat", "net", "log", "net", "a.cpp", "1", "before %d\n", "1", "start",
                         "log", "net", "a.cpp", "1", "during %d\n", "2", "cleanup", "log", "net", "a.cpp", "1",
                         "after %d\n", "3", "end", "switches", "cat", "net"});
  EXPECT_EQ(r.out, "traces=0 asserts=0 syntax=0\nnet=0\nstart=1\ntraces=0 asserts=0 syntax=0\nnet=0\n");
  EXPECT_EQ(ReadFile(log()), "(       a.cpp:1   )[net     ] during 2\n");
}

TEST_F(Trace, LineBytes) {
  Settings("");
  // The prefix holds the file's base name, right-aligned and cut to 12 characters, then the line
  // number padded to 4 and the category padded to 8. The last two are not cut: "category9" and
  // 123456 push the text to the right.
  ProcessResult r = Run({"start",
                         "log", "net", "C:\\src\\connection_manager.cpp", "42", "up %d", "5",
                         "log", "net", "/src/a.cpp", "7", "|%d|\n", "-3",
                         "log", "category9", "a.cpp", "123456", "%d\n", "1",
                         // Percent signs in the names are text, never conversions.
                         "logs", "%s%n%d", "C:\\src\\100%s%n.cpp", "1", "[%s]\n", "arg",
                         "logs", "net", "dir\\twelve_chars", "-1", "%s\n", "%d",
                         "lognullfile", "lognullcat", "lognullfmt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // No newline is added, so "up 5" runs straight into the next prefix. Of the three null steps one
  // leaves a line: a null file gives a blank name, while a null category or format writes nothing.
  EXPECT_EQ(ReadFile(log()),
            "(connection_m:42  )[net     ] up 5"
            "(       a.cpp:7   )[net     ] |-3|\n"
            "(       a.cpp:123456)[category9] 1\n"
            "( 100%s%n.cpp:1   )[%s%n%d  ] [arg]\n"
            "(twelve_chars:-1  )[net     ] %d\n"
            "(            :1   )[net     ] x\n");
}

TEST_F(Trace, LongLinesAreCutAt0x10000) {
  Settings("");
  Run({"start", "big", "200000"});
  const std::string text = ReadFile(log());
  // The limit of 65536 bytes counts the prefix too, and the cut also takes the closing newline.
  ASSERT_EQ(text.size(), 0x10000u);
  EXPECT_EQ(text.substr(0, 22), "(       a.cpp:1   )[bi");
  // The prefix is 30 bytes long (19 for file and line, 10 for the category, one space), so from
  // index 32 to the end there is nothing but the text.
  EXPECT_EQ(text.find_first_not_of('x', 32), std::string::npos);
}

TEST_F(Trace, OutputsAndALogThatCannotBeOpened) {
  Settings("both=log;stdout\r\ndbg=debugger\r\nbox=popup\r\nsys=syslog\r\n");
  ProcessResult r = Run({"start", "log", "dbg", "a.cpp", "1", "to the debugger %d\n", "1",
                         "log", "box", "a.cpp", "2", "boxed %d", "2", "log", "sys", "a.cpp", "3", "%d\n", "3",
                         "setlog", "C:\\missing\\dir\\t.log",
                         // The log is lost; standard output still gets the line.
                         "log", "both", "a.cpp", "4", "still %d\n", "4"});
  // Setting the log path reports success even though its directory does not exist; the failure
  // comes later, when a line is written, and costs just that one output.
  EXPECT_EQ(r.out, "start=1\nsetlog=1\n(       a.cpp:4   )[both    ] still 4\n");
  EXPECT_EQ(ReadFile(debug()), "(       a.cpp:1   )[dbg     ] to the debugger 1\n");
  EXPECT_NE(r.err.find("[Trace Message] (       a.cpp:2   )[box     ] boxed 2"), std::string::npos) << r.err;
  // The default log is empty because "both", the one category here that uses the log, is first
  // written after the path was changed.
  EXPECT_EQ(ReadFile(log()), "");
}

TEST_F(Trace, ErrnoAndLastErrorAreKept) {
  Settings("assert=log\r\n");
  ProcessResult r = Run({"start", "errno"});
  EXPECT_EQ(r.out, "start=1\nerrno=1234,4321 last=32,5\n");
}

TEST_F(Trace, AssertionAnswers) {
  // The time is 19 characters long, with the day padded by a space, and unlike the test's trace
  // lines the report ends in CRLF.
  const std::regex line(R"(\(       a\.cpp:12  \)\[assert  \] x > 0 failed assertion \([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}\)\r\n)");
  struct Row {
    const char* answer;
    int exit_code;
    const char* out;
    int lines;
  } rows[] = {
      // Yes, then Yes to ignoring: the site stays silent.
      {"yes", 0, "start=1\nignore=1 busy=0\nignore=1 busy=0\n", 1},
      {"no", 1, "start=1\n", 1},
      // Cancel, the default, continues and reports again next time.
      {"cancel", 0, "start=1\nignore=0 busy=0\nignore=0 busy=0\n", 2},
      {"", 0, "start=1\nignore=0 busy=0\nignore=0 busy=0\n", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    Settings("assert=log;popup\r\n");
    // The log is appended to, so lines from the previous row would spoil the count if it stayed.
    std::filesystem::remove(log());
    ProcessResult r = Run({"start", "assert", "x > 0", "C:\\src\\a.cpp", "12", "assert", "x > 0",
                           "C:\\src\\a.cpp", "12"},
                          row.answer);
    EXPECT_EQ(r.exit_code, row.exit_code) << r.err;
    EXPECT_EQ(r.out, row.out);
    const std::string text = ReadFile(log());
    int n = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) ++n;
    EXPECT_EQ(n, row.lines) << text;
    EXPECT_NE(r.err.find("[Assertion Failed] "), std::string::npos);
    EXPECT_NE(r.err.find("[Cancel] will BREAK in order to debug the program."), std::string::npos);
    // The question about ignoring comes in a second box, shown after Yes to the first.
    const bool asked = r.err.find("Ignore this assertion the next timeit occurs") != std::string::npos;
    EXPECT_EQ(asked, std::string(row.answer) == "yes");
  }
}

TEST_F(Trace, AssertionFlagsSilenceASite) {
  Settings("assert=log\r\n");
  // Either flag alone silences the report. With both at 0 the third assert is logged, and its null
  // expression is printed as "(null)".
  ProcessResult r = Run({"start", "setflags", "1", "0", "assert", "e", "a.cpp", "1", "setflags", "0", "1",
                         "assert", "e", "a.cpp", "1", "setflags", "0", "0", "assert", "(null)", "a.cpp", "1"});
  EXPECT_EQ(r.out, "start=1\nignore=1 busy=0\nignore=0 busy=1\nignore=0 busy=0\n");
  EXPECT_EQ(ReadFile(log()).substr(0, 55), "(       a.cpp:1   )[assert  ] (null) failed assertion (");
}

TEST_F(Trace, ManyThreadsGiveWholeLines) {
  Settings("mt=log\r\n");
  ProcessResult r = Run({"start", "threads", "8", "500"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::istringstream in(ReadFile(log()));
  // The child logs its thread number both as the source line and in the text. The \1
  // back-reference demands that the two agree, so a line pieced together from different threads
  // does not match.
  const std::regex whole(R"(\(  worker\.cpp:([0-7])   \)\[mt      \] thread \1 line [0-9]+ of a longer text)");
  int lines = 0;
  for (std::string l; std::getline(in, l); ++lines) ASSERT_TRUE(std::regex_match(l, whole)) << l;
  // Eight threads of 500 lines give 4000; a lower count means lost lines.
  EXPECT_EQ(lines, 4000);
}

TEST(TraceCurrTime, StaysInsideTheBuffer) {
  EXPECT_EQ(TraceCurrTime(nullptr, 26), nullptr);
  // Sizes below 26 give an empty string, even 20, which would hold the 19 characters and their
  // NUL. Size 0 leaves the buffer untouched.
  for (int size : {0, 1, 19, 20, 25}) {
    SCOPED_TRACE(size);
    char buf[40];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(TraceCurrTime(buf, size), buf);
    if (size > 0) {
      EXPECT_EQ(buf[0], '\0');
    }
    // The '#' fill exposes stray writes: apart from the NUL at index 0, no byte may have changed.
    for (int i = size > 0 ? 1 : 0; i < 40; ++i) ASSERT_EQ(buf[i], '#') << i;
  }
  char buf[26];
  TraceCurrTime(buf, sizeof buf);
  EXPECT_TRUE(std::regex_match(buf, std::regex(R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2})")))
      << buf;
  CCString text;
  // The CCString overload takes no size, so the caller has no buffer length to get right.
  EXPECT_EQ(strlen(TraceCurrTime(text)), 19u);
}

}  // namespace
