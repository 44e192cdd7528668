// tests/config/ini_process_test.cpp — the settings cache between real processes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include <qxcommon/config.h>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::ReadFile;
using qx::test::RunProcess;
using qx::test::WriteFile;

// A child running in the background, with its standard output on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;

  explicit Child(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 1);
      std::vector<char*> argv;
      std::string prog = INI_CHILD;
      argv.push_back(prog.data());
      std::vector<std::string> copy = args;
      for (std::string& a : copy) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    out = fds[0];
  }
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
    if (out >= 0) close(out);
  }
  // The next line the child prints; "" at its end.
  std::string Line() {
    std::string line;
    char c;
    while (read(out, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  int Wait() {
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

class IniProcesses : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, IniCacheStartup()); }
  void TearDown() override { IniCacheCleanup(); }

  std::string Get(const char* section, const char* key) {
    char buf[256];
    xGetPrivateProfileString(section, key, "<none>", buf, sizeof buf, path.c_str());
    return buf;
  }
  // The files in the directory other than the settings file.
  std::vector<std::string> Strays() {
    std::vector<std::string> names;
    DIR* d = opendir(dir.path().c_str());
    for (dirent* e; d != nullptr && (e = readdir(d)) != nullptr;) {
      const std::string n = e->d_name;
      if (n != "." && n != ".." && n != "s.ini" && n.find(".lck") == std::string::npos) names.push_back(n);
    }
    if (d != nullptr) closedir(d);
    return names;
  }

  qx::test::TempDir dir;
  std::string path = dir.File("s.ini");
};

TEST_F(IniProcesses, TwoWritersLoseNoKey) {
  Child a({"write", path, "a", "200"});
  Child b({"write", path, "b", "200"});
  EXPECT_EQ(0, a.Wait());
  EXPECT_EQ(0, b.Wait());
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < 200; ++i) {
      const std::string key = prefix + std::to_string(i);
      ASSERT_EQ(std::to_string(i), Get("s", key.c_str())) << key;
    }
  }
  EXPECT_TRUE(Strays().empty());
}

TEST_F(IniProcesses, IncrementsUnderTheProcessLockAllCount) {
  const std::string lock = dir.File("counter");
  std::vector<Child*> children;
  for (int i = 0; i < 8; ++i) children.push_back(new Child({"increment", path, "500", lock}));
  for (Child* c : children) {
    EXPECT_EQ(0, c->Wait());
    delete c;
  }
  EXPECT_EQ(4000, xGetPrivateProfileInt("s", "n", -1, path.c_str()));
}

TEST_F(IniProcesses, AKilledWriterLeavesTheOldOrTheNewFile) {
  ASSERT_TRUE(WriteFile(path, "[s]\nk0=start\n"));
  std::mt19937 rng(12345);
  const int keys = 40;
  int rewritten = 0;
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    {
      Child c({"churn", path, std::to_string(keys)});
      if (round % 10 == 0) {
        ASSERT_EQ("started", c.Line());
      }
      usleep(std::uniform_int_distribution<useconds_t>(500, 15000)(rng));
    }  // killed
    const std::string text = ReadFile(path);
    if (text == "[s]\nk0=start\n") continue;
    ++rewritten;
    ASSERT_EQ("[s]\r\n", text.substr(0, 5));
    ASSERT_EQ("\r\n\r\n", text.substr(text.size() - 4));
    _IniCleanup();
    const std::string first = Get("s", "k0");
    for (int i = 1; i < keys; ++i) {
      ASSERT_EQ(first, Get("s", ("k" + std::to_string(i)).c_str())) << text;
    }
  }
  EXPECT_GT(rewritten, 250);  // most kills fell on a writer at work
  // The next write clears the temporaries the killed writers left.
  EXPECT_EQ(1, xWritePrivateProfileString("s", "k0", "last", path.c_str()));
  EXPECT_TRUE(Strays().empty());
}

TEST_F(IniProcesses, AFailedReadNeverLeadsToALoss) {
  ASSERT_TRUE(WriteFile(path, "[s]\nkeep=1\nother=2\n"));
  Child holder({"hold", path, "14000"});
  ASSERT_EQ("held", holder.Line());
  // The read waits its 10 s, then gives the default; nothing is taken as
  // the file's content.
  EXPECT_EQ("<none>", Get("s", "keep"));
  // The write reads the file first (the holder is gone by then), so every
  // setting survives.
  EXPECT_EQ(1, xWritePrivateProfileString("s", "new", "3", path.c_str()));
  EXPECT_EQ(0, holder.Wait());
  EXPECT_EQ("[s]\r\nkeep=1\r\nnew=3\r\nother=2\r\n\r\n", ReadFile(path));
}

TEST_F(IniProcesses, AFullDiskKeepsTheFileAndReportsFailure) {
  const std::string original = "[s]\nkeep=1\n";
  ASSERT_TRUE(WriteFile(path, original));
  const auto r = RunProcess({INI_CHILD, "fill", path, "4096"});
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ("0 vvvvvvvvvvvvvvv\n", r.out);  // failed, but kept in memory
  EXPECT_EQ(original, ReadFile(path));
  EXPECT_TRUE(Strays().empty());
}

}  // namespace
