// tests/diagnostics/eventlog_test.cpp — the event source, its level and the
// service log, each scenario in a fresh process; the registry store's names.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::ProcessResult;
using qx::test::ReadFile;
using qx::test::RunProcess;

// Drives a child process through event-source scenarios, then compares its printed results, the
// event records and the registry key files with expected text. The fixture gives each test its own
// directory for the program, the registry store and the event file, and successive runs within a
// test share them. The last test calls the key-name encoder directly. This constant is the
// encoded, lower-case form of the key path that the event-source names are appended to.
const char kKey[] = "system%5Ccurrentcontrolset%5Cservices%5Ceventlog%5C";

// Registered paths use backslashes, so expected values built from a local directory have to be
// converted before comparing.
std::string WindowsForm(std::string p) {
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  return p;
}

class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The child runs from a private copy because service registration builds the message-file path
    // from the directory of the running program.
    std::filesystem::create_directory(bin());
    std::filesystem::copy_file(DIAG_CHILD, bin() + "/diag_child");
  }
  std::string bin() const { return dir_.File("bin"); }
  std::string reg() const { return dir_.File("reg"); }

  // The program path goes in front of the steps as argv[0]. Passing regdir points the child at
  // another registry store, which lets a test supply one that cannot be created.
  ProcessResult Run(std::vector<std::string> steps, const std::string& regdir = "") {
    steps.insert(steps.begin(), bin() + "/diag_child");
    return RunProcess(steps, "",
                      {"QXCOMMON_DRIVE_C=" + dir_.File("c"), "QXCOMMON_REGISTRY_DIR=" + (regdir.empty() ? reg() : regdir),
                       "QXCOMMON_EVENTLOG_FILE=" + dir_.File("events.log"), "QXCOMMON_MESSAGEBOX="});
  }
  // The event file's records without their time stamps.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    std::istringstream in(ReadFile(dir_.File("events.log")));
    for (std::string l; std::getline(in, l);) {
      // A record starts with a 19-character time stamp and a tab at index 19, so the comparable
      // part begins at index 20.
      EXPECT_GT(l.size(), 20u);
      EXPECT_EQ(l[19], '\t') << l;
      out.push_back(l.substr(20));
    }
    return out;
  }
  std::vector<std::string> RegistryFiles() const {
    std::vector<std::string> names;
    // An absent store counts as empty: a refused open leaves no directory behind.
    if (!std::filesystem::exists(reg())) return names;
    for (const auto& e : std::filesystem::directory_iterator(reg())) names.push_back(e.path().filename());
    return names;
  }

  qx::test::TempDir dir_;
};

TEST_F(EventLog, OpenValidatesAndRegisters) {
  // Three refusals, for an empty source name, an empty category file and the log name "Custom".
  // None may leave a key in the store.
  ProcessResult r = Run({"evopen", "", "System", "m.exe", "m.cat", "evopen", "Agent", "System", "m.exe", "",
                         "evopen", "Agent", "Custom", "m.exe", "m.cat"});
  EXPECT_EQ(r.out, "open=0\nopen=0\nopen=0\n");
  EXPECT_TRUE(RegistryFiles().empty());

  // One source can be open at a time: opening "Other" fails while "Agent" is open and succeeds
  // after evclose.
  r = Run({"evopen", "Agent", "system", "C:\\svc\\Agent.exe", "C:\\svc\\Agent.cat", "evopen", "Other",
           "Application", "o.exe", "o.cat", "evadd", "4", "1", "first", "evclose", "evopen", "Other",
           "Application", "o.exe", "o.cat", "evadd", "4", "2", "second"});
  EXPECT_EQ(r.out, "open=1\nopen=0\nadd=1\nopen=1\nadd=1\n");
  EXPECT_EQ(Records(), (std::vector<std::string>{"Agent\tinformation\t1\tfirst", "Other\tinformation\t2\tsecond"}));
  // The file name is folded to lower case, but the header inside keeps the log and source names in
  // the case the caller gave.
  EXPECT_EQ(ReadFile(reg() + "/" + kKey + "system%5Cagent.key"),
            "[SYSTEM\\CurrentControlSet\\Services\\EventLog\\system\\Agent]\n"
            "TypesSupported=dword:00000007\nEventMessageFile=sz:C:\\svc\\Agent.exe\n");
}

TEST_F(EventLog, TypesStringsAndTheLevel) {
  ProcessResult r = Run({"evadd", "1", "1", "none open", "evopen", "Agent", "System", "m.exe", "m.cat",
                         "evadd", "3", "2", "bad type",
                         // Level 1, the default, lets information through.
                         "evadd", "4", "3", "info at 1", "evlevel", "2", "evadd", "4", "4", "dropped",
                         "evadd", "2", "5", "warning", "evlevel", "3", "evadd", "4", "6", "still dropped",
                         "evlevel", "4", "evadd", "1", "0x100000007", "line\nbreak", "evaddbad"});
  // A message dropped by the level still returns 1; a 0 means that no source was open or the type
  // was invalid. Level 3 is refused and leaves level 2 in force, so the information event after it
  // is dropped as well.
  EXPECT_EQ(r.out,
            "add=0\nopen=1\nadd=0\nadd=1\nlevel=1\nadd=1\nadd=1\nlevel=0\nadd=1\nlevel=1\nadd=1\n"
            "nullstrings=0 nullentry=1\n");
  // The id is cut to its low 32 bits, 0x100000007 giving 7, and the line break becomes '?' so that
  // a record stays on one line. A null entry in the string list counts as empty text: null and "b"
  // joined by a space give " b".
  EXPECT_EQ(Records(), (std::vector<std::string>{"Agent\tinformation\t3\tinfo at 1", "Agent\twarning\t5\twarning",
                                                 "Agent\terror\t7\tline?break", "Agent\terror\t6\t b"}));
}

TEST_F(EventLog, ServiceLogLeavesTheHostsSourceAndLevel) {
  ProcessResult r = Run({"svcreg", "C:\\elsewhere\\Agent.exe", "AgentSvc", "evopen", "Host", "Application",
                         "h.exe", "h.cat", "svclog1", "1", "10", "(null)", "svclog1", "2", "11", "hello",
                         "svclog", "5", "12", "svclog", "2", "13",
                         // The host's source is still open and information still passes.
                         "evadd", "4", "14", "host"});
  EXPECT_EQ(r.out, "open=1\nadd=1\n");
  // Ids 10 and 12 leave no record, the first because its text is null and the second because 5 is
  // not an accepted type. ServiceLog without text writes an empty last field.
  EXPECT_EQ(Records(), (std::vector<std::string>{"AgentSvc\twarning\t11\thello", "AgentSvc\twarning\t13\t",
                                                 "Host\tinformation\t14\thost"}));
  // Of argv[0] only the file name is used; the directory comes from the running program, so
  // C:\elsewhere does not appear.
  EXPECT_EQ(ReadFile(reg() + "/" + kKey + "system%5Cagentsvc.key"),
            "[SYSTEM\\CurrentControlSet\\Services\\EventLog\\System\\AgentSvc]\n"
            "TypesSupported=dword:00000007\nEventMessageFile=sz:" + WindowsForm(bin()) + "\\Agent.exe\n");
}

TEST_F(EventLog, ServiceReportsFromManyThreadsBesideTheHost) {
  ProcessResult r = Run({"svcreg", "Agent", "Agent", "evopen", "Host", "Application", "h.exe", "h.cat",
                         "svcthreads", "4", "25"});
  EXPECT_EQ(r.out, "open=1\nhostok=25\n");
  int svc = 0, host = 0;
  for (const std::string& rec : Records()) {
    // Service records differ in their ids, so they are matched by their start and end; host
    // records are identical and compared whole. Four threads of 25 messages make 100.
    if (rec.rfind("Agent\tinformation\t", 0) == 0 && rec.size() > 4 && rec.substr(rec.size() - 4) == "\tsvc") ++svc;
    if (rec == "Host\tinformation\t9\thost") ++host;
  }
  EXPECT_EQ(svc, 100);
  EXPECT_EQ(host, 25);
}

TEST_F(EventLog, ServiceLogExitWritesItsRecordAndEnds) {
  // The number 77 is the event id and not the exit status, which is 255. The evadd step after it
  // must not run.
  ProcessResult r = Run({"svcreg", "(null)", "Agent", "svcexit", "77", "evadd", "4", "1", "never"});
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(Records(), (std::vector<std::string>{"Agent\terror\t77\t"}));
  // A null argv[0] gives an empty program name, leaving just the ".exe" ending after the
  // directory.
  EXPECT_NE(ReadFile(reg() + "/" + kKey + "system%5Cagent.key").find("EventMessageFile=sz:" + WindowsForm(bin()) + "\\.exe\n"),
            std::string::npos);
}

TEST_F(EventLog, HostileSourcesStayInsideTheStore) {
  // The names hold parent directories, forward slashes, and characters with a meaning in the key
  // file's own format, such as '=', brackets and line ends.
  ProcessResult r = Run({"evopen", "..\\..\\..\\evil", "System", "m.exe", "m.cat", "evclose", "evopen",
                         "../x/.hidden", "System", "m.exe", "m.cat", "evclose", "evopen", "A=B\r\n[x]", "System",
                         "m=.exe", "m.cat"});
  EXPECT_EQ(r.out, "open=1\nopen=1\nopen=1\n");
  std::set<std::string> names;
  for (const std::string& n : RegistryFiles()) names.insert(n);
  // Separators are encoded, so a source name stays one file name. A dot is encoded at the start of
  // a backslash-separated part: the one in ".hidden" follows a '/', which does not begin a new
  // part, and stays.
  EXPECT_EQ(names, (std::set<std::string>{std::string(kKey) + "system%5C%2E.%5C%2E.%5C%2E.%5Cevil.key",
                                          std::string(kKey) + "system%5C%2E.%2Fx%2F.hidden.key",
                                          std::string(kKey) + "system%5Ca%3Db%0D%0A%5Bx%5D.key"}));
  // Nothing was written next to the store.
  std::set<std::string> top;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) top.insert(e.path().filename());
  // Even the event file is absent, since opening and closing a source writes no record.
  EXPECT_EQ(top, (std::set<std::string>{"bin", "reg"}));

  // A store that cannot be made fails the open.
  ASSERT_TRUE(qx::test::WriteFile(dir_.File("blocker"), ""));
  r = Run({"evopen", "Agent", "System", "m.exe", "m.cat"}, dir_.File("blocker") + "/sub");
  EXPECT_EQ(r.out, "open=0\n");
}

TEST(RegistryNames, EncodingIsContainedAndDistinct) {
  // Names differing just in case share one file, while a literal '%' becomes %25. That keeps the
  // text "a%5Cb" apart from the path a\b, whose separator is encoded as %5C.
  struct Row {
    const char* path;
    const char* name;
  } rows[] = {
      {"A\\B", "a%5Cb.key"},       {"a\\b", "a%5Cb.key"},     {"a%5Cb", "a%255cb.key"},
      {"..", "%2E..key"},          {".", "%2E.key"},          {"a/b", "a%2Fb.key"},
      {"x\\.y\\z.w", "x%5C%2Ey%5Cz.w.key"}, {"", ".key"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    char out[256];
    EXPECT_EQ(qx::platform::EncodeKeyPath(row.path, out, sizeof out), strlen(row.name));
    EXPECT_STREQ(out, row.name);
  }
  char out[256];
  EXPECT_EQ(qx::platform::EncodeKeyPath(nullptr, out, sizeof out), 0u);
  // The buffer must also hold ".key" and the NUL: "abc" needs 3 + 4 + 1 = 8 bytes and fits, "abcd"
  // needs 9. On failure the result is 0 and the buffer holds an empty string.
  EXPECT_EQ(qx::platform::EncodeKeyPath("abc", out, 8), 7u);
  EXPECT_EQ(qx::platform::EncodeKeyPath("abcd", out, 8), 0u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(qx::platform::EncodeKeyPath(std::string(300, 'a').c_str(), out, sizeof out), 0u);
}

}  // namespace
