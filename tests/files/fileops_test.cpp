// tests/files/fileops_test.cpp — directories, permissions, length, temporary
// names, directory search and comparison.
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <qxcommon/files.h>

#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// Maps drive C: to a fresh temporary directory through the environment, so "C:\t\a" and
// Native("t/a") name the same thing. Tests act through one spelling and check through the other
// with plain system calls, which keeps the checks independent of the functions tested.
class Files : public testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs with drive C: left
  // unmapped.
  void SetUp() override { ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", dir_.path().c_str(), 1)); }
  void TearDown() override { unsetenv("QXCOMMON_DRIVE_C"); }
  std::string Native(const std::string& rel) const { return dir_.File(rel); }
  qx::test::TempDir dir_;
};

// The order inside the condition matters: st is meaningful only once stat has succeeded. A missing
// path simply counts as not a directory.
bool IsDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mask drops the file type and leaves the permission bits with set-id and sticky. A missing
// file gives 0, which matches none of the modes expected below.
mode_t ModeOf(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(Files, CreatesTheDirectoriesAboveAFile) {
  // The last component is taken as a file name and not created, so a path meant wholly as
  // directories would lose its last level. Success is 0 here, the reverse of functions such as
  // Exist and MakeWritable.
  EXPECT_EQ(0, CreateSubDirs("C:\\t\\a\\b\\f.txt"));
  EXPECT_TRUE(IsDirectory(Native("t/a/b")));
  EXPECT_FALSE(IsDirectory(Native("t/a/b/f.txt")));
  EXPECT_EQ(0, CreateSubDirs("C:\\t\\a\\b\\f.txt"));  // existing ones are fine
  EXPECT_EQ(6, CreateSubDirs(""));
  EXPECT_EQ(6, CreateSubDirs(nullptr));
}

TEST_F(Files, OpensWithTranslation) {
  EXPECT_EQ(nullptr, FOpenWithTranslate("C:/no/such.txt", "r"));
  EXPECT_FALSE(IsDirectory(Native("no")));  // reading creates nothing
  // Opening for writing creates the missing parents new and dir, which the failed read above must
  // not do.
  FILE* f = FOpenWithTranslate("C:/new/dir/f.txt", "w");
  ASSERT_NE(nullptr, f);
  fputs("hello", f);
  fclose(f);
  EXPECT_EQ("hello", qx::test::ReadFile(Native("new/dir/f.txt")));
  f = FOpenWithTranslate("C:\\new\\dir\\f.txt", "rb");
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_EQ(nullptr, FOpenWithTranslate("C:\\new", "r"));  // a directory
  EXPECT_EQ(nullptr, FOpenWithTranslate("", "r"));
  EXPECT_EQ(nullptr, FOpenWithTranslate("C:\\x", ""));
  EXPECT_EQ(nullptr, FOpenWithTranslate(nullptr, "r"));
  EXPECT_EQ(nullptr, FOpenWithTranslate("C:\\x", nullptr));
  // An open elsewhere that denies writers is honoured by this plain opener.
  FILE* held = qxfsopen("C:\\new\\dir\\f.txt", "r", QX_SH_DENYWR, 0);
  ASSERT_NE(nullptr, held);
  // Appending needs write access, which the other stream denies for as long as it is open.
  EXPECT_EQ(nullptr, FOpenWithTranslate("C:\\new\\dir\\f.txt", "a"));
  fclose(held);
}

TEST_F(Files, ExistenceWritabilityAndPermissions) {
  ASSERT_TRUE(qx::test::WriteFile(Native("f"), "x"));
  EXPECT_EQ(1, Exist("C:\\f"));
  EXPECT_EQ(1, Exist("C:\\"));
  EXPECT_EQ(0, Exist("C:\\g"));
  EXPECT_EQ(0, Exist(nullptr));
  // The test works by opening the file for writing, so a missing file is left behind afterwards; a
  // missing parent directory is not created, as the nodir case shows.
  EXPECT_EQ(1, Writable("C:\\w.log"));
  EXPECT_EQ(1, Exist("C:\\w.log"));  // created by the test
  EXPECT_EQ(0, Writable("C:\\nodir\\w.log"));

  // Clearing read-only adds the owner's write permission and keeps the rest:
  // others can still read a shared file, and a directory stays traversable.
  ASSERT_EQ(0, chmod(Native("f").c_str(), 0444));
  EXPECT_EQ(1, MakeWritable("C:\\f"));
  // 0444 with the owner's write bit 0200 added is 0644; in the same way 0555 becomes 0755 for the
  // directory.
  EXPECT_EQ(0644u, ModeOf(Native("f")));
  ASSERT_EQ(0, mkdir(Native("d").c_str(), 0555));
  EXPECT_EQ(1, MakeWritable("C:/d"));
  EXPECT_EQ(0755u, ModeOf(Native("d")));
  EXPECT_EQ(0, MakeWritable("C:\\missing"));
  EXPECT_EQ(0, MakeWritable(""));
  EXPECT_EQ(0, MakeWritable(nullptr));
}

TEST_F(Files, TruncatesAndExtends) {
  ASSERT_TRUE(qx::test::WriteFile(Native("t"), "0123456789"));
  EXPECT_EQ(1, TruncateFile("C:\\t", 4));
  EXPECT_EQ("0123", qx::test::ReadFile(Native("t")));
  EXPECT_EQ(1, TruncateFile("C:\\t", 6));
  // The length has to be given, because the literal would otherwise end at its first zero byte.
  // Growing from 4 to 6 fills the gap with two zeros.
  EXPECT_EQ(std::string("0123\0\0", 6), qx::test::ReadFile(Native("t")));
  EXPECT_EQ(0, TruncateFile("C:\\t", -1));
  // The size is still 6, so a negative length is refused before the file is changed.
  EXPECT_EQ(6u, qx::test::ReadFile(Native("t")).size());
  EXPECT_EQ(0, TruncateFile("C:\\missing", 0));
  EXPECT_EQ(0, Exist("C:\\missing"));  // not created
  EXPECT_EQ(0, TruncateFile(nullptr, 0));
  FILE* held = qxfsopen("C:\\t", "r", QX_SH_DENYWR, 0);
  ASSERT_NE(nullptr, held);
  // Truncating counts as writing, so it respects the denial, and the file keeps its six bytes.
  EXPECT_EQ(0, TruncateFile("C:\\t", 0));
  EXPECT_EQ(6u, qx::test::ReadFile(Native("t")).size());
  fclose(held);
}

TEST_F(Files, TemporaryDirectoryAndNames) {
  const char* saved = getenv("TMPDIR");
  // The value is copied because the setenv below may invalidate the pointer from getenv.
  // Afterwards saved only tells whether the variable existed at all.
  const std::string old = saved != nullptr ? saved : "";
  ASSERT_EQ(0, setenv("TMPDIR", dir_.path().c_str(), 1));
  std::string expected = dir_.path() + "/";
  for (char& c : expected) c = c == '/' ? '\\' : c;

  char buf[512];
  // On success the result is the length without the terminator; when the buffer is too small it is
  // the size needed, with the terminator. A result not below the size passed therefore means
  // failure.
  EXPECT_EQ(expected.size(), xGetTempPath(buf, sizeof buf));
  EXPECT_EQ(expected, buf);
  // Starting from "abc" makes it visible that a buffer that is too small is emptied and not left
  // with its old text.
  char small[4] = "abc";
  EXPECT_EQ(expected.size() + 1, xGetTempPath(small, sizeof small));
  EXPECT_STREQ("", small);
  // The smallest size that works: all characters and the terminator.
  EXPECT_EQ(expected.size(), xGetTempPath(buf, static_cast<unsigned int>(expected.size() + 1)));
  EXPECT_EQ(expected.size() + 1, xGetTempPath(small, 0));
  EXPECT_EQ(0u, xGetTempPath(nullptr, 10));
  unsetenv("TMPDIR");
  // Without TMPDIR the fallback is \tmp\, five characters long.
  EXPECT_EQ(5u, xGetTempPath(buf, sizeof buf));
  EXPECT_STREQ("\\tmp\\", buf);
  ASSERT_EQ(0, setenv("TMPDIR", dir_.path().c_str(), 1));

  std::set<std::string> names;
  ASSERT_EQ(0, mkdir(Native("sub").c_str(), 0700));
  const std::string base = expected;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(buf, GenerateTempFilename(buf, base.c_str(), "sub", sizeof buf));
    const std::string name = buf;
    // The 5 counts "sub\T", so the comparison covers the directory and the leading T and leaves
    // out the part that changes with each call.
    ASSERT_EQ(base + "sub\\T", name.substr(0, base.size() + 5));
    names.insert(name);
  }
  EXPECT_EQ(20u, names.size());  // unpredictable, so no two alike
  // A directory that does not exist gives a name in the temporary directory.
  ASSERT_EQ(buf, GenerateTempFilename(buf, base.c_str(), "nosuch", sizeof buf));
  EXPECT_EQ(base + "T", std::string(buf).substr(0, base.size() + 1));
  ASSERT_EQ(buf, GenerateTempFilename(buf, nullptr, nullptr, sizeof buf));
  EXPECT_EQ(base + "T", std::string(buf).substr(0, base.size() + 1));
  // Cut to size - 1 characters.
  char five[5];
  ASSERT_EQ(five, GenerateTempFilename(five, nullptr, nullptr, sizeof five));
  // The size includes the terminator, so five bytes hold four characters. A cut name is returned
  // as a success, so callers must pass a buffer large enough for a usable name.
  EXPECT_EQ(4u, strlen(five));
  EXPECT_EQ(nullptr, GenerateTempFilename(nullptr, nullptr, nullptr, 10));
  EXPECT_EQ(nullptr, GenerateTempFilename(five, nullptr, nullptr, 0));
  if (saved != nullptr) setenv("TMPDIR", old.c_str(), 1);
  else unsetenv("TMPDIR");
}

// Collects into a set, because the order in which a directory lists its entries is not defined.
std::set<std::string> FindAll(const char* pattern) {
  std::set<std::string> found;
  WIN32_FIND_DATAA data;
  HANDLE h = xFindFirstFile(pattern, &data);
  if (h == INVALID_HANDLE_VALUE) return found;
  // xFindFirstFile already delivers the first match in data, so the loop has to use it before
  // asking for the next one.
  do {
    found.insert(xFindGetFileStr(&data));
  } while (xFindNextFile(h, &data));
  EXPECT_EQ(TRUE, xFindClose(h));
  return found;
}

TEST_F(Files, SearchesWithWindowsWildcards) {
  ASSERT_EQ(0, mkdir(Native("s").c_str(), 0700));
  // The names cover both letter cases, a name without a dot and one with two dots, which is where
  // Windows and Unix wildcards differ.
  for (const char* n : {"a.txt", "B.TXT", "c.log", "noext", "ab.txt.bak"}) {
    ASSERT_TRUE(qx::test::WriteFile(Native(std::string("s/") + n), "12345")) << n;
  }
  ASSERT_EQ(0, mkdir(Native("s/sub").c_str(), 0700));
  using Set = std::set<std::string>;
  EXPECT_EQ((Set{"a.txt", "B.TXT"}), FindAll("C:\\s\\*.txt"));
  // Following the Windows rule, *.* also matches names without a dot, such as noext, and lists the
  // entries . and .. as well.
  EXPECT_EQ((Set{".", "..", "a.txt", "B.TXT", "c.log", "noext", "ab.txt.bak", "sub"}), FindAll("C:\\s\\*.*"));
  EXPECT_EQ((Set{".", "..", "a.txt", "B.TXT", "c.log", "noext", "ab.txt.bak", "sub"}), FindAll("C:/s/*"));
  // A question mark stands for one character here, so "a" and "B" match, and letter case is
  // ignored.
  EXPECT_EQ((Set{"a.txt", "B.TXT"}), FindAll("C:\\s\\?.TxT"));
  // The match ignores case, but the name returned is spelled as on disk.
  EXPECT_EQ((Set{"noext"}), FindAll("C:\\s\\NOEXT"));
  // Both dots are needed here, so ab.txt.bak matches alone; only a pattern that is exactly *.* may
  // match without one.
  EXPECT_EQ((Set{"ab.txt.bak"}), FindAll("C:\\s\\*.*.bak"));
  EXPECT_EQ(Set{}, FindAll("C:\\s\\*.none"));
  EXPECT_EQ(Set{}, FindAll("C:\\nodir\\*"));
  EXPECT_EQ(Set{}, FindAll("C:\\s\\"));

  WIN32_FIND_DATAA data;
  HANDLE h = xFindFirstFile("C:\\s\\sub", &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_NE(0u, data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  // With a single match the next call gives FALSE, but the handle remains open and still has to be
  // closed.
  EXPECT_EQ(FALSE, xFindNextFile(h, &data));
  EXPECT_EQ(TRUE, xFindClose(h));
  h = xFindFirstFile("C:\\s\\c.log", &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // The size is that of the text "12345" written above.
  EXPECT_EQ(5u, data.nFileSizeLow);
  EXPECT_EQ(0u, data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(FALSE, xFindNextFile(h, nullptr));
  xFindClose(h);

  EXPECT_EQ(INVALID_HANDLE_VALUE, xFindFirstFile(nullptr, &data));
  EXPECT_EQ(INVALID_HANDLE_VALUE, xFindFirstFile("C:\\s\\*", nullptr));
  EXPECT_EQ(FALSE, xFindNextFile(nullptr, &data));
  EXPECT_EQ(FALSE, xFindNextFile(INVALID_HANDLE_VALUE, &data));
  EXPECT_EQ(FALSE, xFindClose(nullptr));
  EXPECT_EQ(FALSE, xFindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(nullptr, xFindGetFileStr(nullptr));
}

TEST_F(Files, RunningOutOfMemoryLeaksNothing) {
  ASSERT_EQ(0, mkdir(Native("m").c_str(), 0700));
  ASSERT_TRUE(qx::test::WriteFile(Native("m/a.txt"), "x"));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    WIN32_FIND_DATAA data;
    HANDLE h = xFindFirstFile("C:\\m\\*.txt", &data);
    // Results are demanded only while s.failed() is false. The close below is not tied to that:
    // whenever a handle came back it must be closed, or the test itself would leak.
    if (!s.failed()) s.Expect(h != INVALID_HANDLE_VALUE, "found");
    if (h != INVALID_HANDLE_VALUE) xFindClose(h);
    // The buffer belongs inside the lambda, since xMergePath writes into it and each run has to
    // start from "C:\m" again.
    char path[64] = "C:\\m";
    char* merged = xMergePath(path, "b.txt", sizeof path);
    if (!s.failed()) s.Expect(merged == path, "merged");
    char fixed[64];
    const int rc = xFixPath(fixed, "C:\\a\\..\\b", sizeof fixed);
    if (!s.failed()) s.Expect(rc == 1, "fixed");
    // This check has no s.failed() guard, so creating directories must succeed in every run.
    s.Expect(CreateSubDirs("C:\\m\\n\\f") == 0, "created");
    char tmp[300];
    char* name = GenerateTempFilename(tmp, nullptr, nullptr, sizeof tmp);
    if (!s.failed()) s.Expect(name == tmp, "temporary name");
  });
}

TEST_F(Files, PathsTooLongForTheSystemAreRefusedNotCut) {
  // Cut to the system's limit, this name would be 'C:\\aaa...' — another file.
  ASSERT_TRUE(qx::test::WriteFile(Native(std::string(200, 'a')), "victim"));
  // The first 200 characters after the drive equal the name of the existing file, and the PATH_MAX
  // characters that follow push the whole over the limit.
  const std::string huge = "C:\\" + std::string(200, 'a') + std::string(PATH_MAX, 'b');
  errno = 0;
  EXPECT_EQ(nullptr, qxfsopen(huge.c_str(), "w", QX_SH_DENYNO, 0));
  EXPECT_EQ(ENAMETOOLONG, errno);
  EXPECT_EQ(0, Exist(huge.c_str()));
  EXPECT_EQ(0, Writable(huge.c_str()));
  EXPECT_EQ(0, TruncateFile(huge.c_str(), 0));
  EXPECT_FALSE(CCPath(huge.c_str()).MakeDirectories());
  // Neither the "w" open nor the truncation to 0 may have reached the shorter name; either would
  // have emptied it.
  EXPECT_EQ("victim", qx::test::ReadFile(Native(std::string(200, 'a'))));
}

TEST_F(Files, ComparesFilesByteByByte) {
  ASSERT_TRUE(qx::test::WriteFile(Native("ab"), "ab"));
  ASSERT_TRUE(qx::test::WriteFile(Native("abc"), "abc"));
  ASSERT_TRUE(qx::test::WriteFile(Native("e1"), ""));
  ASSERT_TRUE(qx::test::WriteFile(Native("e2"), ""));
  const std::string big(10000, 'x');
  std::string big2 = big;
  // The two files have equal sizes and differ in byte 9999 alone, so neither comparing lengths nor
  // checking just the beginning gives the right answer.
  big2[9999] = 'y';
  ASSERT_TRUE(qx::test::WriteFile(Native("big"), big));
  ASSERT_TRUE(qx::test::WriteFile(Native("big2"), big2));
  ASSERT_TRUE(qx::test::WriteFile(Native("big3"), big));
  ASSERT_EQ(0, mkdir(Native("dir").c_str(), 0700));
  struct Row {
    const char *a, *b;
    int same;
  };
  // "ab" and "abc" are tried in both orders, because a loop that stops at the end of the first
  // file would call a prefix equal. A directory is not equal even to itself, while two empty files
  // are.
  const Row rows[] = {
      {"C:\\ab", "C:\\ab", 1},     {"C:\\e1", "C:\\e2", 1},  {"C:\\ab", "C:\\abc", 0},
      {"C:\\abc", "C:\\ab", 0},    {"C:\\big", "C:\\big3", 1}, {"C:\\big", "C:\\big2", 0},
      {"C:\\ab", "C:\\missing", 0}, {"C:\\dir", "C:\\dir", 0}, {"", "C:\\ab", 0},
      {nullptr, "C:\\ab", 0},      {"C:\\ab", nullptr, 0},
  };
  for (const Row& r : rows) {
    // All rows share the same check, so the trace is what names the failing pair.
    SCOPED_TRACE(testing::Message() << (r.a ? r.a : "null") << " vs " << (r.b ? r.b : "null"));
    EXPECT_EQ(r.same, FileCompare(r.a, r.b));
  }
}

}  // namespace
