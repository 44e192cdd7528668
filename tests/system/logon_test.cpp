// tests/system/logon_test.cpp — logon through PAM and per-thread
// impersonation. The account tests need root: they create a throw-away user
// with a known password and remove it afterwards; without root they are
// skipped, and the "privilege not held" case runs on its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <qxcommon/system.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/logon.h"
#include "support/process.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// The calling thread's own ids, straight from the kernel.
uid_t ThreadEuid() { return static_cast<uid_t>(syscall(SYS_geteuid)); }
gid_t ThreadEgid() { return static_cast<gid_t>(syscall(SYS_getegid)); }

// Runs the body on a thread of its own and waits for it. Linux keeps user ids per thread, so an
// identity changed there ends with the thread and the test's main thread keeps its own. The wait
// also lets bodies capture locals by reference.
template <class F>
void OnNewThread(F body) {
  std::thread t(body);
  t.join();
}

// Creates a real file because that is judged by the effective identity. access() would go by the
// real user id, which stays root during impersonation.
bool CanCreate(const std::string& path) {
  FILE* f = fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  fclose(f);
  unlink(path.c_str());
  return true;
}

// Sets or, with a null value, unsets a variable for one scope and then puts the former state back.
// had_ tells a variable that was unset from one that was empty. The name is kept as a pointer, so
// it must outlive the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    // Copied now, because the pointer from getenv may no longer be valid once the variable is
    // changed.
    if (had_) old_ = old;
    if (value == nullptr) unsetenv(name);
    else setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(Logon, RefusesBadArgumentsAndForeignDomains) {
  struct Row {
    const char* user;
    const char* password;
    const char* domain;
  };
  // Each row has a single bad argument. An empty domain is not one of them: it stands for this
  // host, as the account tests use it.
  const Row rows[] = {
      {nullptr, "pw", ""}, {"", "pw", ""},           {"root", nullptr, ""},
      {"root", "pw", nullptr}, {"root", "pw", "CORP"}, {"root", "pw", "other.example.org"},
  };
  const uid_t before = ThreadEuid();
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << (r.user ? r.user : "(null)") << " / "
                                    << (r.domain ? r.domain : "(null)"));
    EXPECT_EQ(0, xNTLogonUser(r.user, r.password, r.domain));
    EXPECT_EQ(before, ThreadEuid());
  }
}

TEST(Logon, WithoutThePrivilegeNothingIsAskedOfPam) {
  OnNewThread([] {
    // As root, this thread alone gives up root for the test.
    const bool dropped = ThreadEuid() == 0;
    if (dropped) {
      // The raw system call changes this thread alone, whereas the C library's setresuid would
      // change all threads of the process. The -1 arguments leave the real and saved ids at root,
      // which is what allows the way back at the end.
      ASSERT_EQ(0, syscall(SYS_setresuid, -1, 65534, -1));
    }
    // xNTLogonUser reports only 0 or 1, so the inner function is called first to see that the
    // reason is the missing privilege and not a refused password.
    EXPECT_EQ(static_cast<DWORD>(ERROR_PRIVILEGE_NOT_HELD),
              qx::platform::LogonAndImpersonate("root", "any password"));
    EXPECT_EQ(0, xNTLogonUser("root", "any password", ""));
    EXPECT_EQ(TRUE, xRevertToSelf());  // nothing to end
    if (dropped) {
      EXPECT_EQ(0, syscall(SYS_setresuid, -1, 0, -1));
    }
  });
}

TEST(Logon, ServiceComesFromTheSetting) {
  {
    ScopedEnv unset("QXCOMMON_PAM_SERVICE", nullptr);
    EXPECT_STREQ("login", qx::platform::LogonService());
  }
  {
    ScopedEnv set("QXCOMMON_PAM_SERVICE", "qx-service");
    EXPECT_STREQ("qx-service", qx::platform::LogonService());
  }
  // An empty name or one with a slash is refused, so the setting cannot point outside the
  // directory of PAM services. It does not fall back to "login": without a service, the logon
  // fails.
  for (const char* bad : {"", "../../tmp/evil", "/etc/pam.d/login"}) {
    SCOPED_TRACE(bad);
    ScopedEnv set("QXCOMMON_PAM_SERVICE", bad);
    EXPECT_EQ(nullptr, qx::platform::LogonService());
    // Without root the privilege check would answer first, with a different error.
    if (ThreadEuid() == 0) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_LOGON_FAILURE),
                qx::platform::LogonAndImpersonate("root", "any password"));
    }
  }
}

// A throw-away account with a known password, made for these tests.
class LogonAccount : public testing::Test {
 protected:
  // Runs once before the suite's tests. Any early return leaves ready_ false, and SetUp then skips
  // each test. created_ is kept apart from ready_ so that an account whose password could not be
  // set is still removed at the end.
  static void SetUpTestSuite() {
    if (geteuid() != 0 || access("/usr/sbin/useradd", X_OK) != 0) return;
    RemoveLeftovers();
    // The process id makes the name unique among suites running side by side, and lets
    // RemoveLeftovers tell later whether the owner is still alive.
    name_ = std::string(kPrefix) + std::to_string(getpid());
    password_ = "Qx-" + std::to_string(getpid()) + "-t35t!pw";
    // Each suite runs in its own process, often beside the others: the
    // account files may be locked by a neighbour for a moment.
    for (int attempt = 0; attempt < 20 && !created_; ++attempt) {
      created_ = qx::test::RunProcess({"/usr/sbin/useradd", "--no-create-home", "--shell",
                                       "/usr/sbin/nologin", "--user-group", name_})
                     .exit_code == 0;
      if (!created_) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!created_) return;
    bool password_set = false;
    for (int attempt = 0; attempt < 20 && !password_set; ++attempt) {
      // chpasswd reads "name:password" lines from its standard input, which keeps the password out
      // of the process list.
      password_set =
          qx::test::RunProcess({"/usr/sbin/chpasswd"}, name_ + ":" + password_ + "\n").exit_code == 0;
      if (!password_set) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!password_set) return;
    // id prints the number and a newline; stoul stops at the newline.
    uid_ = static_cast<uid_t>(std::stoul(qx::test::RunProcess({"/usr/bin/id", "-u", name_}).out));
    gid_ = static_cast<gid_t>(std::stoul(qx::test::RunProcess({"/usr/bin/id", "-g", name_}).out));
    ready_ = true;
  }
  static void TearDownTestSuite() {
    for (int attempt = 0; attempt < 20 && created_; ++attempt) {
      // created_ stays true as long as userdel fails, which keeps the loop going for up to 20
      // tries, about five seconds of waiting.
      created_ = qx::test::RunProcess({"/usr/sbin/userdel", name_}).exit_code != 0;
      if (created_) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    created_ = ready_ = false;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "logging a real account on needs root and useradd: run as root to test it";
  }

  // Accounts of runs that died before removing theirs: named after a
  // process that no longer exists.
  static void RemoveLeftovers() {
    const std::string passwd = qx::test::ReadFile("/etc/passwd");
    size_t at = 0;
    // Looks at each place where the prefix occurs in the account file. For a line starting
    // "qxlogon4321:" the name is "qxlogon4321" and the pid "4321"; the account goes only if
    // /proc/4321 does not exist, so that of a suite still running is left alone.
    while ((at = passwd.find(kPrefix, at)) != std::string::npos) {
      const bool line_start = at == 0 || passwd[at - 1] == '\n';
      const size_t colon = passwd.find(':', at);
      const std::string name = passwd.substr(at, colon == std::string::npos ? 0 : colon - at);
      // Moves on before any continue below, or the search would find the same place forever.
      at += strlen(kPrefix);
      // Without a colon the name is empty, and substr would throw for a start beyond its end; min
      // prevents that.
      const std::string pid = name.substr(std::min(name.size(), strlen(kPrefix)));
      // The prefix also turns up inside lines, for example in a home directory. Only a match at
      // the start of a line, followed by nothing but digits, counts as an account made here.
      if (!line_start || pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      if (access(("/proc/" + pid).c_str(), F_OK) != 0) qx::test::RunProcess({"/usr/sbin/userdel", name});
    }
  }

  static constexpr const char* kPrefix = "qxlogon";
  static std::string name_, password_;
  static uid_t uid_;
  static gid_t gid_;
  static bool created_, ready_;
};

std::string LogonAccount::name_, LogonAccount::password_;
uid_t LogonAccount::uid_ = 0;
gid_t LogonAccount::gid_ = 0;
bool LogonAccount::created_ = false, LogonAccount::ready_ = false;

TEST_F(LogonAccount, RightPasswordImpersonatesTheCallingThreadOnly) {
  qx::test::TempDir dir;  // root's, mode 0700: the user may not create files in it
  ASSERT_EQ(0, chmod(dir.path().c_str(), 0700));
  // Keeps the two threads in step: the user thread sets 1 once it impersonates, the main thread
  // does its checks and sets 2, and only then does the user thread revert. Otherwise the main
  // thread's checks might run before or after the impersonation and prove nothing.
  std::atomic<int> step{0};
  std::thread user([&] {
    ASSERT_EQ(1, xNTLogonUser(name_.c_str(), password_.c_str(), ""));
    EXPECT_EQ(uid_, ThreadEuid());
    EXPECT_EQ(gid_, ThreadEgid());
    EXPECT_EQ(0u, static_cast<uid_t>(syscall(SYS_getuid)));  // the way back is kept
    EXPECT_FALSE(CanCreate(dir.File("by-user")));
    // An impersonating thread holds no privilege to log on again.
    EXPECT_EQ(0, xNTLogonUser(name_.c_str(), password_.c_str(), ""));
    // The refused second logon must leave the first impersonation as it was.
    EXPECT_EQ(uid_, ThreadEuid());
    step = 1;
    while (step != 2) std::this_thread::yield();
    EXPECT_EQ(TRUE, xRevertToSelf());
    EXPECT_EQ(0u, ThreadEuid());
    EXPECT_EQ(0u, ThreadEgid());
    EXPECT_TRUE(CanCreate(dir.File("by-root")));
  });
  while (step != 1) std::this_thread::yield();
  // Meanwhile this thread is still root.
  EXPECT_EQ(0u, ThreadEuid());
  EXPECT_TRUE(CanCreate(dir.File("by-main")));
  step = 2;
  user.join();
}

TEST_F(LogonAccount, DomainsThatNameThisHost) {
  char host[256] = "";
  // One byte less than the array, which is all zeros, so the name is terminated even if
  // gethostname cuts it short.
  ASSERT_EQ(0, gethostname(host, sizeof host - 1));
  // The upper-case form must be accepted too, as the host name is compared without regard to case.
  std::string upper = host;
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  for (const std::string& domain : {std::string("."), std::string(host), upper}) {
    SCOPED_TRACE(domain);
    OnNewThread([&] {
      EXPECT_EQ(1, xNTLogonUser(name_.c_str(), password_.c_str(), domain.c_str()));
      EXPECT_EQ(uid_, ThreadEuid());
      EXPECT_EQ(TRUE, xRevertToSelf());
    });
  }
}

TEST_F(LogonAccount, WrongPasswordFailsAndKeepsTheIdentity) {
  for (const std::string& password : {password_ + "x", std::string("")}) {
    OnNewThread([&] {
      EXPECT_EQ(0, xNTLogonUser(name_.c_str(), password.c_str(), ""));
      EXPECT_EQ(0u, ThreadEuid());
    });
  }
  // An unknown user must look the same to the caller as a wrong password: 0, and still root.
  OnNewThread([&] {
    EXPECT_EQ(0, xNTLogonUser((name_ + "-nobody").c_str(), password_.c_str(), ""));
    EXPECT_EQ(0u, ThreadEuid());
  });
}

TEST_F(LogonAccount, AllocationFailureIsReported) {
  OnNewThread([&] {
    // All runs share one thread, so each must end as root; a run that stayed impersonated would
    // make the next logon fail for lack of privilege. The identity must match the result: the
    // user's id after 1, root after 0.
    qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
      const int rc = xNTLogonUser(name_.c_str(), password_.c_str(), "");
      s.Expect(rc == (s.failed() ? 0 : 1));
      s.Expect(ThreadEuid() == (rc == 1 ? uid_ : 0));
      // Called after failed logons as well, since reverting with nothing to end also returns TRUE.
      s.Expect(xRevertToSelf() == TRUE);
      s.Expect(ThreadEuid() == 0);
    });
  });
}

}  // namespace
