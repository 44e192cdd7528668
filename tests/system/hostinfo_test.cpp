// tests/system/hostinfo_test.cpp — host information.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <qxcommon/strings.h>
#include <qxcommon/system.h>

#include <string>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/osversion.h"
#include "system/hostinfo.h"

namespace {

// Only the separators change and no drive letter is added: "/opt/app/" becomes "\opt\app\".
std::string WindowsForm(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

std::string ExePath() {
  char buf[PATH_MAX + 1];
  // readlink adds no NUL, so the string is built from the returned length. On failure n is -1 and
  // the result is empty.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Keeps the final slash: in "/opt/app/bin/prog" the last one is at index 12, so 13 characters
// stay. Without a slash rfind gives npos, npos + 1 wraps to 0 and the result is empty.
std::string DirectoryOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// Replaces the executable path for one scope and clears the replacement on every way out, a failed
// ASSERT included. Scopes must not be nested: the destructor sets null and does not bring back an
// earlier override.
class ExecutableOverride {
 public:
  explicit ExecutableOverride(const std::string& path) : path_(path) {
    qx::platform::testing::SetExecutablePath(path_.c_str());
  }
  ~ExecutableOverride() { qx::platform::testing::SetExecutablePath(nullptr); }

 private:
  // An own copy, so the pointer given to SetExecutablePath stays valid as long as the override is
  // in force.
  std::string path_;
};

TEST(ModuleDirectory, TheExecutablesDirectoryInWindowsForm) {
  const std::string exe = ExePath();
  ASSERT_FALSE(exe.empty());
  char buf[MAX_PATH];
  // The return value is the length of the whole file name, not of the directory left in the
  // buffer.
  EXPECT_EQ(exe.size(), xGetModuleDirectory(nullptr, buf, sizeof buf));
  EXPECT_EQ(WindowsForm(DirectoryOf(exe)), buf);
  EXPECT_EQ('\\', buf[strlen(buf) - 1]);
}

TEST(ModuleDirectory, AFullNameThatDoesNotFitGivesZeroAndAnEmptyBuffer) {
  const std::string exe = "/opt/app/bin/prog";
  ExecutableOverride o(exe);
  struct Row {
    unsigned int size;
    DWORD result;
    const char* text;
  };
  // The room needed is that of the full name, although only the directory is returned. The name
  // has 17 characters, so size 17 fails and 18 works, while the directory itself has just 13. A
  // failure empties the buffer if there is at least one byte; size 0 leaves it alone.
  const Row rows[] = {
      {0, 0, "untouched"},
      {1, 0, ""},
      {static_cast<unsigned int>(exe.size()), 0, ""},  // no room for the NUL
      {static_cast<unsigned int>(exe.size() + 1), static_cast<DWORD>(exe.size()), "\\opt\\app\\bin\\"},
      {MAX_PATH, static_cast<DWORD>(exe.size()), "\\opt\\app\\bin\\"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "size " << r.size);
    char buf[MAX_PATH] = "untouched";
    EXPECT_EQ(r.result, xGetModuleDirectory(nullptr, buf, r.size));
    EXPECT_STREQ(r.text, buf);
  }
  EXPECT_EQ(0u, xGetModuleDirectory(nullptr, nullptr, MAX_PATH));
}

TEST(ModuleDirectory, DeepDirectoriesAndNamesWithoutASeparator) {
  // "/level" has 6 characters, so the loop stops at 1002 and the full name has 1007, well above
  // MAX_PATH but below the 2048 of the larger buffer.
  std::string deep;
  while (deep.size() < 1000) deep += "/level";
  const std::string exe = deep + "/prog";
  {
    ExecutableOverride o(exe);
    char small[MAX_PATH] = "x";
    EXPECT_EQ(0u, xGetModuleDirectory(nullptr, small, sizeof small)) << "never a cut directory";
    EXPECT_STREQ("", small);
    char big[2048];
    EXPECT_EQ(exe.size(), xGetModuleDirectory(nullptr, big, sizeof big));
    EXPECT_EQ(WindowsForm(deep + "/"), big);
    // The string starts with old text so that the checks show it is replaced; the failing lookup
    // below uses the same start to show that it is emptied.
    CCString dir("old");
    EXPECT_EQ(exe.size(), xGetModuleDirectory(nullptr, dir));
    EXPECT_EQ(WindowsForm(deep + "/"), static_cast<const char*>(dir)) << "no 260-character limit";
  }
  {
    ExecutableOverride o("prog");
    char buf[MAX_PATH];
    // With no separator there is nothing to cut off, so the whole name stays in the buffer.
    EXPECT_EQ(4u, xGetModuleDirectory(nullptr, buf, sizeof buf));
    EXPECT_STREQ("prog", buf);
  }
  {
    ExecutableOverride o("");  // a name that cannot be found
    CCString dir("old");
    EXPECT_EQ(0u, xGetModuleDirectory(nullptr, dir));
    EXPECT_STREQ("", dir);
  }
}

TEST(ModuleDirectory, LoadedLibrariesAndTheProgramItself) {
  // RTLD_NOLOAD gives a handle only if the library is already in the process, so the test loads
  // nothing new. The handle still counts as a reference, which dlclose gives back.
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(nullptr, libc);
  Dl_info info{};
  ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&dlopen), &info));
  char buf[PATH_MAX];
  xGetModuleDirectory(static_cast<HINSTANCE>(libc), buf, sizeof buf);
  // dladdr names the same file by the path it was loaded under.
  EXPECT_EQ(WindowsForm(DirectoryOf(info.dli_fname)), buf);
  dlclose(libc);

  // A null name asks dlopen for the main program. Its handle must lead to the same answer as the
  // null module in the first test.
  void* self = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(ExePath().size(), xGetModuleDirectory(static_cast<HINSTANCE>(self), buf, sizeof buf));
  EXPECT_EQ(WindowsForm(DirectoryOf(ExePath())), buf);
  dlclose(self);

  // The tests link the library statically, so its own file is the program.
  char name[PATH_MAX];
  EXPECT_EQ(ExePath().size(), qx::platform::ModuleFileName(qx::platform::LibraryModule(), name, sizeof name));
}

// --- The host description ------------------------------------------------------------

qx::platform::OsVersion g_version{};
bool g_version_ok = true;
// Stands in for the system's version query. It takes its answer from the two globals above, so a
// test sets g_version before it calls xGetHostOS.
bool FakeVersion(qx::platform::OsVersion* v) noexcept {
  *v = g_version;
  return g_version_ok;
}

class HostOS : public ::testing::Test {
 protected:
  void SetUp() override { qx::platform::testing::SetOsVersionSource(&FakeVersion); }
  void TearDown() override {
    // Null ends the use of the fake, which the later test of the real host depends on.
    // g_version_ok is reset here because one test leaves it false; g_version needs no reset, as
    // each test assigns it first.
    qx::platform::testing::SetOsVersionSource(nullptr);
    g_version_ok = true;
  }
};

TEST_F(HostOS, DescriptionOfEachPlatform) {
  struct Row {
    uint32_t platform, major, minor, build;
    const char* pack;
    int result;
    const char* text;
  };
  using namespace qx::platform;
  // The minor number is padded to two digits, so 6.1 reads "6.01" but 123 stays "6.123". A build
  // of 0 drops the parentheses. The service pack goes in unaltered, hence the double spaces around
  // " A ", and the Win32s row leaves it out. On the Windows platform, minor 0 reads Win95 and
  // minor 10 Win98.
  const Row rows[] = {
      {kPlatformNT, 5, 0, 2195, "Service Pack 4", 0, "WinNT 5.00 Service Pack 4 (2195), Intel"},
      {kPlatformNT, 6, 1, 0, "", 0, "WinNT 6.01, Intel"},
      {kPlatformWindows, 4, 10, 2222, " A ", 0, "Win98 4.10  A  (2222), Intel"},
      {kPlatformWindows, 4, 0, 950, "", 0, "Win95 4.00 (950), Intel"},
      {kPlatformWin32s, 3, 10, 0, "ignored", 0, "Windows3.1 (Win32s) 3.10, Intel"},
      {kPlatformLinux, 6, 1, 0, "", 0, "Linux 6.01, Intel"},
      {kPlatformLinux, 5, 10, 197, "", 0, "Linux 5.10 (197), Intel"},
      {kPlatformLinux, 6, 123, 4, "", 0, "Linux 6.123 (4), Intel"},
      {3, 4, 0, 0, "", 5, ""},  // a platform without a row
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    g_version = OsVersion{r.platform, r.major, r.minor, r.build, {}};
    snprintf(g_version.servicePack, sizeof g_version.servicePack, "%s", r.pack);
    char buf[128] = "junk";
    EXPECT_EQ(r.result, xGetHostOS(buf, sizeof buf));
    EXPECT_STREQ(r.text, buf);
  }
}

TEST_F(HostOS, SmallBuffersAndFailures) {
  g_version = qx::platform::OsVersion{qx::platform::kPlatformNT, 5, 0, 2195, "Service Pack 4"};
  // The version part "WinNT 5.00 Service Pack 4" has 25 characters and needs 26 bytes with its
  // NUL. At size 25 it is therefore left out, and the build and ", Intel" are written from the
  // start of the buffer. The full text has 39 characters, so size 40 is the first that holds all
  // of it.
  struct Row {
    unsigned int size;
    const char* text;
  };
  // The version part goes in whole or not at all; the rest is cut to fit.
  const Row rows[] = {
      {40, "WinNT 5.00 Service Pack 4 (2195), Intel"},
      {39, "WinNT 5.00 Service Pack 4 (2195), Inte"},
      {26, "WinNT 5.00 Service Pack 4"},
      {25, " (2195), Intel"},
      {10, " (2195), "},
      {1, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "size " << r.size);
    char buf[64];
    // The fill makes a stray write visible: buf[r.size] is the first byte beyond the size passed
    // in, and the largest size, 40, still lies inside the 64 bytes.
    memset(buf, 'z', sizeof buf);
    EXPECT_EQ(0, xGetHostOS(buf, r.size));
    EXPECT_STREQ(r.text, buf);
    EXPECT_EQ('z', buf[r.size]) << "written past the size";
  }
  char buf[8] = "keep";
  EXPECT_EQ(6, xGetHostOS(nullptr, 100));
  EXPECT_EQ(6, xGetHostOS(buf, 0));
  EXPECT_STREQ("keep", buf) << "a size of 0 writes nothing";
  // A failing version query gives 5, the same code as a platform without a row; 6 is kept for a
  // null or zero-sized buffer.
  g_version_ok = false;
  EXPECT_EQ(5, xGetHostOS(buf, sizeof buf));
}

TEST(HostOSLinux, KernelReleasesAndTheRealHost) {
  struct Row {
    const char* release;
    bool ok;
    uint32_t major, minor, build;
  };
  // Reading stops at the first part that is not a number, and the parts not reached are 0: "6.x.1"
  // gives 6.0.0, not 6.0.1. Text after the third number is ignored, so the 18 in "6.1.0-18-amd64"
  // is not taken as the build. Only a release with no leading number fails.
  const Row rows[] = {
      {"6.1.0-18-amd64", true, 6, 1, 0}, {"5.10.197", true, 5, 10, 197}, {"6", true, 6, 0, 0},
      {"6.x.1", true, 6, 0, 0},          {"4.19.0.", true, 4, 19, 0},    {"abc", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.release);
    qx::platform::OsVersion v{};
    ASSERT_EQ(r.ok, qx::platform::ParseKernelRelease(r.release, &v));
    if (!r.ok) continue;
    EXPECT_EQ(qx::platform::kPlatformLinux, v.platform);
    EXPECT_EQ(r.major, v.major);
    EXPECT_EQ(r.minor, v.minor);
    EXPECT_EQ(r.build, v.build);
  }
  // This is a plain TEST, not one on the HostOS fixture, so xGetHostOS asks the running system.
  // The expected text is put together from uname by the rules of the table above: two-digit minor,
  // and no parentheses for build 0.
  utsname u{};
  ASSERT_EQ(0, uname(&u));
  qx::platform::OsVersion v{};
  ASSERT_TRUE(qx::platform::ParseKernelRelease(u.release, &v));
  char expected[128];
  snprintf(expected, sizeof expected, "Linux %u.%02u", v.major, v.minor);
  std::string want = expected;
  if (v.build != 0) want += " (" + std::to_string(v.build) + ")";
  want += ", Intel";
  char buf[128];
  EXPECT_EQ(0, xGetHostOS(buf, sizeof buf));
  EXPECT_EQ(want, buf);
}

// --- Ticks, sleep, arguments -----------------------------------------------------------

uint32_t FakeTicks() noexcept { return 0xFFFFFFFEu; }

TEST(HostInfo, TicksSleepArgumentsAndMemoryUsage) {
  // The value lies just below the 32-bit limit and must come back unchanged, not as a negative or
  // clipped number.
  qx::platform::testing::SetClock(nullptr, &FakeTicks);
  EXPECT_EQ(0xFFFFFFFEu, xGetTickCount());
  // The real clock has to be back before the sleep is timed, since the fake one never advances.
  qx::platform::testing::SetClock(nullptr, nullptr);

  const DWORD before = xGetTickCount();
  EXPECT_EQ(0, xSleep(20));
  // Unsigned subtraction gives the right span even if the counter wraps during the sleep: from
  // 0xFFFFFFFE to 0x14 is 22 ticks.
  EXPECT_GE(static_cast<DWORD>(xGetTickCount() - before), 20u);
  EXPECT_EQ(-1, xSleep(-5));
  EXPECT_EQ(0, xSleep(0));

  char a0[] = "prog";
  char a1[] = "--flag";
  char* argv[] = {a0, a1, nullptr};
  xRegisterArguments(2, argv);
  EXPECT_EQ(2, qx::RegisteredArgumentCount());
  // The very same pointer comes back, so the array is not copied and must live as long as anyone
  // reads it through this call.
  EXPECT_EQ(argv, qx::RegisteredArguments());

  EXPECT_EQ(0, xGetProcessMemUsage());
}

}  // namespace
