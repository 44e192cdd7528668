// tests/system/runtime_test.cpp
#include <gtest/gtest.h>
#include <qxcommon/system.h>

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

namespace {

// The directory of this test binary, where the fixture libraries are built.
std::string BinaryDirectory() {
  // readlink adds no NUL, so the string is built from the returned length. "/a/b/test" becomes
  // "/a/b"; a failed call gives an empty string.
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  std::string s(path, static_cast<size_t>(n));
  return s.substr(0, s.rfind('/'));
}

// Looks the function up by name and calls it through its real type. A missing symbol gives -1,
// which cannot be confused with the 42 the tests expect.
int CallAnswer(HMODULE module) {
  FARPROC f = xGetProcAddress(module, "qx_fixture_answer");
  if (f == nullptr) return -1;
  return reinterpret_cast<int (*)()>(f)();
}

// --- Dynamic libraries -------------------------------------------------------------

TEST(DynamicLibrary, NamesAreCompletedAndSearched) {
  const std::string dir = BinaryDirectory();
  std::string backslashed = dir + "/qxdynplain";
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  struct Row {
    std::string name;
    const char* why;
  };
  // The directory lookups must work without a path, and the path forms without an extension. Every
  // row must reach a library whose function answers 42.
  const Row rows[] = {
      {"qxdynplain", "name.so in the executable's directory"},
      {"qxdyntest", "libname.so in the executable's directory"},
      {dir + "/qxdynplain", "a path: path.so"},
      {dir + "/qxdyntest", "a path: lib + name.so beside it"},
      {backslashed, "a Windows-form path"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    HMODULE m = xLoadLibrary(r.name.c_str());
    ASSERT_NE(nullptr, m) << r.name;
    EXPECT_EQ(42, CallAnswer(m));
    EXPECT_EQ(1, xFreeLibrary(m));
  }
}

TEST(DynamicLibrary, MissingLibrariesAndSymbols) {
  EXPECT_EQ(nullptr, xLoadLibrary(nullptr));
  EXPECT_EQ(nullptr, xLoadLibrary(""));
  EXPECT_EQ(nullptr, xLoadLibrary("qx_no_such_library"));
  // A library of this name does load from the executable's directory, so a path that leads nowhere
  // must not fall back to its last part.
  EXPECT_EQ(nullptr, xLoadLibrary("/nonexistent/dir/qxdyntest"));
  EXPECT_EQ(nullptr, xLoadLibrary((BinaryDirectory() + "/").c_str()));

  HMODULE m = xLoadLibrary("qxdyntest");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(nullptr, xGetProcAddress(m, "qx_fixture_missing"));
  EXPECT_EQ(nullptr, xGetProcAddress(m, nullptr));
  // A small integer in place of a name must be recognised by its value; reading address 7 as text
  // would crash.
  EXPECT_EQ(nullptr, xGetProcAddress(m, reinterpret_cast<const char*>(uintptr_t{7})));  // an ordinal
  EXPECT_EQ(nullptr, xGetProcAddress(nullptr, "qx_fixture_answer"));
  EXPECT_EQ(1, xFreeLibrary(m));
  EXPECT_EQ(0, xFreeLibrary(nullptr));
}

TEST(DynamicLibrary, TheCurrentDirectoryIsNeverSearched) {
  qx::test::TempDir tmp;
  // The copy gets a name used nowhere else, so only a search of the current directory could find
  // it.
  const std::string bytes = qx::test::ReadFile(BinaryDirectory() + "/qxdynplain.so");
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(qx::test::WriteFile(tmp.File("qxcwdonly.so"), bytes));
  char cwd[PATH_MAX];
  ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
  ASSERT_EQ(0, chdir(tmp.path().c_str()));
  HMODULE m = xLoadLibrary("qxcwdonly");
  // The old directory is put back before anything is asserted about the module, so a failure below
  // cannot leave later tests in the temporary one.
  EXPECT_EQ(0, chdir(cwd));
  EXPECT_EQ(nullptr, m);
  if (m != nullptr) xFreeLibrary(m);
  // The same file by its path loads.
  m = xLoadLibrary(tmp.File("qxcwdonly").c_str());
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(42, CallAnswer(m));
  xFreeLibrary(m);
}

// --- Time texts and broken-down times --------------------------------------------

// Sets TZ for one test and restores it.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The old value is copied into a string because setenv may invalidate the pointer from getenv.
    // An unset TZ is remembered apart from an empty one, since the two can mean different zones.
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    // No tzset here: the wrappers under test have to notice the new zone themselves.
    setenv("TZ", tz, 1);
  }
  ~ScopedTz() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

TEST(TimeWrappers, AsctimeSizesAndText) {
  const time_t t = 1797960858;  // Tue Dec 22 17:34:18 2026 UTC
  struct tm fields;
  ASSERT_NE(nullptr, xGmtime(&t, &fields));
  char buf[40];
  memset(buf, 'x', sizeof buf);
  // The text takes 24 characters, a newline and a NUL, 26 bytes in all. A size of 25 must be
  // refused before anything is written.
  EXPECT_EQ(nullptr, xAsctime(&fields, buf, 25));
  EXPECT_EQ('x', buf[0]);  // untouched
  EXPECT_EQ(buf, xAsctime(&fields, buf, 26));
  EXPECT_STREQ("Tue Dec 22 17:34:18 2026\n", buf);
  EXPECT_EQ('x', buf[26]);
  EXPECT_EQ(buf, xAsctime(&fields, buf, 40));
  // The given size is used to the end: after the 25 characters of text, bytes 25 to 39 are all
  // zero, although they held 'x' before.
  for (int i = 25; i < 40; ++i) EXPECT_EQ('\0', buf[i]);
  EXPECT_EQ(nullptr, xAsctime(nullptr, buf, 40));
  EXPECT_EQ(nullptr, xAsctime(&fields, nullptr, 40));
  EXPECT_EQ(nullptr, xAsctime(&fields, buf, -1));
}

TEST(TimeWrappers, OutOfRangeFields) {
  struct tm fields;
  memset(&fields, 0, sizeof fields);
  fields.tm_mday = 1;
  fields.tm_wday = 9;    // out of range: no array is indexed with it
  fields.tm_mon = -3;
  fields.tm_year = 100;
  char buf[64];
  EXPECT_EQ(buf, xAsctime(&fields, buf, sizeof buf));
  EXPECT_STREQ("??? ???  1 00:00:00 2000\n", buf);
  fields.tm_wday = 0;
  fields.tm_mon = 0;
  // This is 8101, which stands for the year 10001. Unlike a buffer that is too small, this failure
  // leaves an empty string behind.
  fields.tm_year = 10000 - 1900 + 1;  // a five-digit year does not fit
  memset(buf, 'x', sizeof buf);
  EXPECT_EQ(nullptr, xAsctime(&fields, buf, sizeof buf));
  EXPECT_EQ('\0', buf[0]);
}

TEST(TimeWrappers, CtimeGmtimeLocaltime) {
  const time_t t = 1797960858;
  char buf[32];
  {
    ScopedTz utc("UTC");
    EXPECT_EQ(buf, xCtime(&t, buf, sizeof buf));
    EXPECT_STREQ("Tue Dec 22 17:34:18 2026\n", buf);
    struct tm local;
    ASSERT_EQ(&local, xLocaltime(&t, &local));
    EXPECT_EQ(17, local.tm_hour);
  }
  {
    ScopedTz est("EST5");  // a change of TZ is seen at once
    struct tm local;
    ASSERT_EQ(&local, xLocaltime(&t, &local));
    // EST5 is five hours behind UTC, so hour 17 becomes 12.
    EXPECT_EQ(12, local.tm_hour);
    EXPECT_EQ(buf, xCtime(&t, buf, sizeof buf));
    EXPECT_STREQ("Tue Dec 22 12:34:18 2026\n", buf);
  }
  EXPECT_EQ(nullptr, xCtime(&t, buf, 25));
  EXPECT_EQ(nullptr, xCtime(nullptr, buf, 32));

  struct tm fields;
  // One day before the epoch is 31 December 1969, so a negative time is valid and tm_year is 69.
  const time_t before_1970 = -86400;
  ASSERT_EQ(&fields, xGmtime(&before_1970, &fields));
  EXPECT_EQ(69, fields.tm_year);
  EXPECT_EQ(31, fields.tm_mday);

  // The year of this time does not fit in the int tm_year. The structure is filled with 0x55
  // first, so a zero found afterwards was written by the call.
  const time_t huge = LLONG_MAX;
  memset(&fields, 0x55, sizeof fields);
  EXPECT_EQ(nullptr, xGmtime(&huge, &fields));
  EXPECT_EQ(0, fields.tm_year);  // cleared
  EXPECT_EQ(nullptr, xLocaltime(&huge, &fields));
  EXPECT_EQ(nullptr, xGmtime(nullptr, &fields));
  EXPECT_EQ(nullptr, xLocaltime(&t, nullptr));
}

TEST(ErrorText, SizesAndNumbers) {
  char buf[100];
  memset(buf, 'x', sizeof buf);
  // The limit is a fixed 80 bytes, not the length of the message: this text needs only 26 bytes,
  // yet 79 is refused and the buffer left alone.
  EXPECT_EQ(nullptr, xStrerror(ENOENT, buf, 79));
  EXPECT_EQ('x', buf[0]);
  EXPECT_EQ(buf, xStrerror(ENOENT, buf, 80));
  EXPECT_STREQ("No such file or directory", buf);
  EXPECT_EQ('x', buf[80]);
  EXPECT_EQ(buf, xStrerror(123456, buf, 100));
  EXPECT_STREQ("Unknown error 123456", buf);
  EXPECT_EQ(nullptr, xStrerror(ENOENT, nullptr, 100));
}

// --- Tokenizer ----------------------------------------------------------------------

std::vector<std::string> Tokens(char* text, const char* delims) {
  // The first call passes the text and the later ones null, continuing from the stored position.
  // Each token is copied at once; the text must be a writable array because the tokenizer cuts it
  // in place.
  char* context = nullptr;
  std::vector<std::string> out;
  for (char* t = xStrtok(text, delims, &context); t != nullptr; t = xStrtok(nullptr, delims, &context))
    out.push_back(t);
  return out;
}

TEST(Tokenizer, TokensAndArgumentErrors) {
  char text[] = ",,a,bb;;c,";
  // Runs of delimiters, also at the start and end, count as one separator and produce no empty
  // tokens.
  EXPECT_EQ((std::vector<std::string>{"a", "bb", "c"}), Tokens(text, ",;"));
  char* context = nullptr;
  EXPECT_EQ(nullptr, xStrtok(nullptr, ",", &context));  // used up, stays so
  char other[] = "x y";
  EXPECT_EQ(nullptr, xStrtok(other, " ", nullptr));  // null context, even with tokens
  EXPECT_EQ(nullptr, xStrtok(other, nullptr, &context));
  char empty[] = ";;;";
  EXPECT_TRUE(Tokens(empty, ";").empty());
}

TEST(Tokenizer, EachThreadKeepsItsOwnPosition) {
  // Threads tokenize in lock step; a shared position would mix the texts.
  std::vector<std::vector<std::string>> results(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // Each thread fills only its own entry of `results`, which has its full size before the
    // threads start, so no lock is needed.
    threads.emplace_back([i, &results] {
      char* context = nullptr;
      std::string s;
      for (int k = 0; k < 200; ++k) s += std::to_string(i) + ":" + std::to_string(k) + " ";
      std::vector<char> text(s.begin(), s.end());
      text.push_back('\0');
      EXPECT_EQ(nullptr, xStrtok(nullptr, " ", &context));  // nothing begun on this thread
      for (char* t = xStrtok(text.data(), " ", &context); t != nullptr; t = xStrtok(nullptr, " ", &context)) {
        results[static_cast<size_t>(i)].push_back(t);
        // Giving up the processor after each token mixes the threads' calls more closely.
        std::this_thread::yield();
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    // The count is asserted first because the loop below indexes up to 199.
    ASSERT_EQ(200u, results[static_cast<size_t>(i)].size());
    for (int k = 0; k < 200; ++k)
      EXPECT_EQ(std::to_string(i) + ":" + std::to_string(k), results[static_cast<size_t>(i)][static_cast<size_t>(k)]);
  }
}

}  // namespace
