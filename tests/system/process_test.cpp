// tests/system/process_test.cpp — child processes and pipes, with real
// children: a probe program that reports the words, environment and open
// descriptors it received, and the shell for the pipes.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qxcommon/system.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/sweep.h"
#include "support/tempdir.h"

// Starts real child processes through xSystem and xPopen and checks what comes back: exit codes,
// words, environment, descriptors and pipe data. The xSystem tests mostly build a command with
// ProbeLine, run it, then parse the probe's report, written in a TempDir, with ReadReport. The
// pipe tests give shell text to xPopen and end with xPclose, whose result is the command's status.
// Signal dispositions, environment variables and the working directory belong to the whole
// process, so tests that change them undo that before they end.
extern char** environ;

namespace {

using Strings = std::vector<std::string>;

const char kProbe[] = QX_PROCESS_PROBE;

// What the probe wrote: its words, environment and descriptors above 2.
struct Report {
  bool found = false;
  Strings words, environment, descriptors;
};

// Cuts the file at each NUL; the first byte of a record is its tag and the rest its value. For
// "Aa" and a NUL, start is 0 and end is 2, so substr(1, 1) gives "a". Bytes after the last NUL are
// dropped, so a record still being written is not taken for a whole one.
Report ReadReport(const std::string& path) {
  Report r;
  const std::string bytes = qx::test::ReadFile(path);
  // A report can exist and hold nothing, so when no bytes came back the file itself is looked for.
  r.found = !bytes.empty() || access(path.c_str(), F_OK) == 0;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1) {
    const std::string record = bytes.substr(start + 1, end - start - 1);
    switch (bytes[start]) {
      case 'A': r.words.push_back(record); break;
      case 'E': r.environment.push_back(record); break;
      case 'F': r.descriptors.push_back(record); break;
      default: break;
    }
  }
  return r;
}

// A probe command line: the probe, its report file and exit request, then
// `rest` as it stands.
std::string ProbeLine(const qx::test::TempDir& dir, const std::string& exit_request,
                      const std::string& rest = "") {
  // Both paths are quoted because they may hold blanks. `rest` is added raw, since its quoting is
  // what some tests are about: request "3" and rest "a 'b c'" end the line with 3 a 'b c'.
  return std::string("'") + kProbe + "' '" + dir.File("report") + "' " + exit_request + " " + rest;
}

// Waits (with a limit no working machine comes near) for a file that a
// child not waited for will write; `filled`: until it holds something.
bool AppearsSoon(const std::string& path, bool filled = true) {
  // 3000 rounds of 10 ms give up after about 30 seconds. Polling is needed because the caller has
  // no child to wait for, and a file that has just been created may still be empty.
  for (int i = 0; i < 3000; ++i) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && (!filled || st.st_size > 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Sets a variable for one scope, replacing any value it had. The destructor removes the variable
// and does not bring back an earlier value, so use it for names that are otherwise unset. Only the
// pointer to the name is kept, so the name must outlive the object, as a literal does.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedEnv() { unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// Installs a handler for one scope. signal() returns the disposition it replaces; the destructor
// puts that one back, so nested guards for one signal unwind correctly. Copying is deleted because
// a second destructor would restore it again at the wrong time.
class ScopedSignal {
 public:
  ScopedSignal(int sig, sighandler_t handler) : sig_(sig), old_(signal(sig, handler)) {}
  ~ScopedSignal() { signal(sig_, old_); }
  ScopedSignal(const ScopedSignal&) = delete;
  ScopedSignal& operator=(const ScopedSignal&) = delete;

 private:
  int sig_;
  sighandler_t old_;
};

// --- xSystem -------------------------------------------------------------------

TEST(System, RefusesLinesThatNameNoProgram) {
  // The cast gives the list one element type, const char*; a bare nullptr would not deduce.
  // Waiting or not, such a line must give -1.
  for (const char* line : {static_cast<const char*>(nullptr), "", "  \t", "prog 'unclosed", "\"x"}) {
    SCOPED_TRACE(line == nullptr ? "(null)" : line);
    EXPECT_EQ(-1, xSystem(line, 1));
    EXPECT_EQ(-1, xSystem(line, 0));
  }
}

TEST(System, ReturnsTheExitCode) {
  qx::test::TempDir dir;
  struct Row {
    const char* request;
    int code;
  };
  // A child killed by a signal gives 128 plus its number, so SIGTERM gives 128 + 15 = 143. If the
  // child kept the caller's ignored SIGTERM, raise would return and the probe would end with
  // atoi("term"), which is 0.
  const Row rows[] = {{"0", 0}, {"3", 3}, {"255", 255}, {"term", 128 + SIGTERM}};
  // An ignored signal of the caller is back at its default in the child.
  ScopedSignal ignored(SIGTERM, SIG_IGN);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.request);
    EXPECT_EQ(r.code, xSystem(ProbeLine(dir, r.request).c_str(), 1));
    EXPECT_TRUE(ReadReport(dir.File("report")).found);
  }
}

TEST(System, PassesTheWordsAsTheyWereQuoted) {
  qx::test::TempDir dir;
  struct Row {
    const char* rest;
    Strings words;
  };
  // Quotes and backslashes group characters into words, and '' is a word of its own, so the second
  // row gives five words. Shell operators, substitutions and wildcards have no meaning and must
  // arrive as plain text.
  const Row rows[] = {
      {"", {}},
      {"a 'b c' \"d \\\"e\\\"\" f\\ g ''", {"a", "b c", "d \"e\"", "f g", ""}},
      {"; touch INJECTED", {";", "touch", "INJECTED"}},
      {"$(touch INJECTED) `touch INJECTED` | touch INJECTED", {"$(touch", "INJECTED)", "`touch",
                                                               "INJECTED`", "|", "touch", "INJECTED"}},
      {"> INJECTED && touch INJECTED *", {">", "INJECTED", "&&", "touch", "INJECTED", "*"}},
  };
  // With a null buffer glibc allocates the result, hence the free below. The rows use the relative
  // name INJECTED, so the working directory is moved to where the check after the loop looks for
  // it.
  char* old_cwd = getcwd(nullptr, 0);
  ASSERT_EQ(0, chdir(dir.path().c_str()));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rest);
    EXPECT_EQ(0, xSystem(ProbeLine(dir, "0", r.rest).c_str(), 1));
    EXPECT_EQ(r.words, ReadReport(dir.File("report")).words);
  }
  EXPECT_NE(0, access(dir.File("INJECTED").c_str(), F_OK)) << "a shell ran part of a command line";
  EXPECT_EQ(0, chdir(old_cwd));
  free(old_cwd);
}

TEST(System, RunsTheProgramNamedWithBlanksInItsPath) {
  qx::test::TempDir dir;
  // "dir/my" exists and is executable; the quoted "dir/my prog" must run,
  // never the shorter name.
  const std::string decoy = dir.File("my");
  ASSERT_TRUE(qx::test::WriteFile(decoy, "#!/bin/sh\ntouch '" + dir.File("DECOY") + "'\n"));
  ASSERT_EQ(0, chmod(decoy.c_str(), 0755));
  const std::string program = dir.File("my prog");
  // The link gives the probe a name with a blank in it without copying the binary.
  ASSERT_EQ(0, symlink(kProbe, program.c_str()));
  const std::string line = "'" + program + "' '" + dir.File("report") + "' 7 x";
  EXPECT_EQ(7, xSystem(line.c_str(), 1));
  EXPECT_EQ(Strings{"x"}, ReadReport(dir.File("report")).words);
  EXPECT_NE(0, access(dir.File("DECOY").c_str(), F_OK));
}

TEST(System, ProgramsThatCannotStartFail) {
  qx::test::TempDir dir;
  // A file without "#!" is not handed to a shell either.
  const std::string no_interpreter = dir.File("plain");
  ASSERT_TRUE(qx::test::WriteFile(no_interpreter, "touch '" + dir.File("RAN") + "'\n"));
  ASSERT_EQ(0, chmod(no_interpreter.c_str(), 0755));
  const std::string not_executable = dir.File("noexec");
  ASSERT_TRUE(qx::test::WriteFile(not_executable, "#!/bin/sh\nexit 0\n"));
  // Five ways to fail: a name not found on PATH, a path that does not exist, a file without
  // execute permission, an executable with no interpreter line, and a directory.
  const std::string lines[] = {"qx-no-such-program-anywhere", dir.File("missing"), not_executable,
                               no_interpreter, dir.path()};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_EQ(-1, xSystem(line.c_str(), 1));
    // Nobody collects an exit code here, so the failed start has to be known before xSystem
    // returns.
    EXPECT_EQ(-1, xSystem(line.c_str(), 0));
  }
  EXPECT_NE(0, access(dir.File("RAN").c_str(), F_OK));
}

TEST(System, SearchesPathForNamesWithoutSlash) {
  qx::test::TempDir dir;
  const std::string report = dir.File("report");
  EXPECT_EQ(0, xSystem("true", 1));
  EXPECT_EQ(1, xSystem("false", 1));
  // Two levels of quoting: the single quotes make the script one word for xSystem, and the double
  // quotes inside are for sh. The code 4 and the touched file together show that the whole script
  // ran.
  EXPECT_EQ(4, xSystem(("sh -c 'touch \"" + report + "\"; exit 4'").c_str(), 1));
  EXPECT_EQ(0, access(report.c_str(), F_OK));
}

TEST(System, FiltersTheEnvironment) {
  qx::test::TempDir dir;
  ScopedEnv plain("QX_TEST_PLAIN", "kept value");
  ScopedEnv named("AP_PARENT_PID", "1234");
  ScopedEnv in_name("QX_AP_PARENT_PID_COPY", "1");
  ScopedEnv in_value("QX_TEST_VALUE", "before AP_PARENT_PID after");
  ScopedEnv other_case("QX_TEST_CASE", "ap_parent_pid");  // the test is case-sensitive
  // The expected list comes from the live environment after the guards have set their variables.
  // An entry goes if AP_PARENT_PID occurs anywhere in it, in the name or in the value, so three of
  // the five variables set here must be missing.
  Strings expected;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::string(*e).find("AP_PARENT_PID") == std::string::npos) expected.push_back(*e);
  ASSERT_EQ(0, xSystem(ProbeLine(dir, "0").c_str(), 1));
  Strings got = ReadReport(dir.File("report")).environment;
  // Both lists are sorted because only the content is compared, not the order.
  std::sort(expected.begin(), expected.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "QX_TEST_CASE=ap_parent_pid"));
  EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "QX_TEST_PLAIN=kept value"));
}

TEST(System, ChildInheritsNoDescriptorButStandardOnes) {
  qx::test::TempDir dir;
  const int kept = open(dir.File("held").c_str(), O_CREAT | O_RDWR, 0600);  // not close-on-exec
  // The probe reports descriptors above 2 only, so a lower number would prove nothing.
  ASSERT_GE(kept, 3);
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  EXPECT_EQ(0, xSystem(ProbeLine(dir, "0").c_str(), 1));
  const Report r = ReadReport(dir.File("report"));
  // A missing report would also give an empty descriptor list, so its presence is checked as well.
  EXPECT_TRUE(r.found);
  EXPECT_EQ(Strings{}, r.descriptors);
  close(kept);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST(System, WithoutWaitingStartsAndLeavesNoZombie) {
  qx::test::TempDir dir;
  // Without waiting, 0 means only that the program started; the probe's 9 is not seen.
  EXPECT_EQ(0, xSystem(ProbeLine(dir, "9", "a 'b c'").c_str(), 0));
  ASSERT_TRUE(AppearsSoon(dir.File("report")));
  // The child is not ours to reap: nothing is left waiting in this process.
  int status = 0;
  // With WNOHANG a zombie would give its pid and a running child 0. Only a process with no
  // children at all gets -1 with ECHILD.
  EXPECT_EQ(-1, waitpid(-1, &status, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
  // The report is written before the probe exits; give it the moment.
  for (int i = 0; i < 300 && ReadReport(dir.File("report")).words.size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ((Strings{"a", "b c"}), ReadReport(dir.File("report")).words);
}

TEST(System, IgnoredChildSignalMakesWaitingFail) {
  qx::test::TempDir dir;
  // While SIGCHLD is ignored the kernel discards the status of ended children, so there is no exit
  // code to collect and waiting must report -1. The call without waiting needs no status and still
  // succeeds.
  ScopedSignal ignored(SIGCHLD, SIG_IGN);
  EXPECT_EQ(-1, xSystem(ProbeLine(dir, "0").c_str(), 1));
  EXPECT_EQ(0, xSystem("true", 0));
}

TEST(System, AllocationFailureIsReported) {
  qx::test::TempDir dir;
  const std::string line = ProbeLine(dir, "5");
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    const int rc = xSystem(line.c_str(), 1);
    // The probe's code is 5, not 0, so a run that lost an allocation cannot pass by returning a
    // plain success.
    s.Expect(rc == (s.failed() ? -1 : 5));
  });
}

TEST(System, ConcurrentCallsEachGetTheirChild) {
  qx::test::TempDir dir;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Codes run from 0 to 39 without repeats, for example t = 3 and i = 9 give 39, so a status
        // taken from another thread's child shows up. Each thread also has its own report file.
        const int code = t * 10 + i;
        const std::string line = std::string("'") + kProbe + "' '" + dir.File("r" + std::to_string(t)) +
                                 "' " + std::to_string(code);
        if (xSystem(line.c_str(), 1) != code) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

// --- Pipes ---------------------------------------------------------------------

std::string ReadAll(FILE* f) {
  // Reads until fread gives 0, at end of file or on an error. Callers drain the pipe before
  // xPclose, so that the command is not cut off while it still writes.
  std::string text;
  char buf[256];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

TEST(Pipe, ReadsAndWritesThroughTheShell) {
  qx::test::TempDir dir;
  for (const char* mode : {"r", "rt", "rb"}) {
    SCOPED_TRACE(mode);
    FILE* f = xPopen("echo one; echo two", mode);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ("one\ntwo\n", ReadAll(f));
    EXPECT_EQ(0, xPclose(f));
  }
  const std::string out = dir.File("out");
  FILE* w = xPopen(("cat > '" + out + "'").c_str(), "wt");
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(6u, fwrite("hello\n", 1, 6, w));
  // Closing flushes the buffered bytes and waits for cat to end, so the file is complete when it
  // is read next.
  EXPECT_EQ(0, xPclose(w));
  EXPECT_EQ("hello\n", qx::test::ReadFile(out));
}

TEST(Pipe, CloseReturnsTheExitStatus) {
  struct Row {
    const char* command;
    int code;
  };
  // xPopen succeeds in every row because the shell itself starts; the failure shows only at
  // xPclose. 127 is the shell's own code for a command it cannot find.
  const Row rows[] = {{"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM},
                      {"qx-no-such-program-anywhere 2>/dev/null", 127}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    FILE* f = xPopen(r.command, "r");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(r.code, xPclose(f));
  }
}

TEST(Pipe, RefusesNullsAndUnknownModes) {
  EXPECT_EQ(nullptr, xPopen(nullptr, "r"));
  EXPECT_EQ(nullptr, xPopen("true", nullptr));
  for (const char* mode : {"", "x", "rw", "r+", "a", "tr"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(nullptr, xPopen("true", mode));
  }
  EXPECT_EQ(-1, xPclose(nullptr));
}

TEST(Pipe, IsNotInheritedByOtherChildren) {
  qx::test::TempDir dir;
  FILE* f = xPopen("cat", "w");
  ASSERT_NE(nullptr, f);
  // The number is taken while the stream is open, because it is needed for the comparison after
  // xPclose.
  const int pipe_fd = fileno(f);
  // A child that some other part of the host starts, inheriting whatever
  // is not close-on-exec.
  const std::string listing = dir.File("fds");
  const std::string script = "ls /proc/self/fd > '" + listing + "'";
  const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
  pid_t pid = 0;
  // No file actions or attributes are passed, so the child gets every descriptor that is not
  // close-on-exec. The pipe must stay open until this child has ended, or the listing would prove
  // nothing.
  ASSERT_EQ(0, posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_EQ(0, xPclose(f));
  // The added newline lets the first line match as a whole line too, so that looking for 3 cannot
  // hit 13. Finding 2 first shows that the listing worked.
  const std::string fds = "\n" + qx::test::ReadFile(listing);
  ASSERT_NE(std::string::npos, fds.find("\n2\n"));
  EXPECT_EQ(std::string::npos, fds.find("\n" + std::to_string(pipe_fd) + "\n"));
}

TEST(Pipe, ClosingHoldsThePipeLockUntilTheCommandEnds) {
  qx::test::TempDir dir;
  const std::string closed = dir.File("closed");
  const std::string go = dir.File("go");
  // The command notices that its reader has gone (its writes fail), says so,
  // and then lingers until told to go: meanwhile xPclose waits for it.
  const std::string command = "trap '' PIPE; while echo x 2>/dev/null; do sleep 0.01; done; touch '" +
                              closed + "'; while [ ! -e '" + go + "' ]; do sleep 0.01; done";
  FILE* f = xPopen(command.c_str(), "r");
  ASSERT_NE(nullptr, f);
  std::thread closer([&] { EXPECT_EQ(0, xPclose(f)); });
  // The marker made by touch stays empty, so waiting for content would run into the time limit.
  ASSERT_TRUE(AppearsSoon(closed, false));
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    FILE* g = xPopen("true", "r");
    // Set only once xPopen has returned, so it stays false for as long as the call is blocked.
    opened = true;
    if (g != nullptr) xPclose(g);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(opened.load()) << "a pipe was opened while another was being closed";
  // The file lets the command end, which frees xPclose and then the opener. It has to come before
  // the joins, which would otherwise wait forever.
  ASSERT_TRUE(qx::test::WriteFile(go, "go"));
  closer.join();
  opener.join();
  EXPECT_TRUE(opened.load());
}

TEST(Pipe, ConcurrentPipesFromThreads) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Each text is unique, such as "2-7", so output that reaches the wrong reader is noticed.
        const std::string text = std::to_string(t) + "-" + std::to_string(i);
        FILE* f = xPopen(("echo " + text).c_str(), "r");
        if (f == nullptr) {
          ++wrong;
          continue;
        }
        if (ReadAll(f) != text + "\n") ++wrong;
        if (xPclose(f) != 0) ++wrong;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(0, wrong.load());
}

}  // namespace
