// tests/files/shopen_test.cpp — opening with translation and rolling files,
// alone and with another process writing the same log.
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <qxcommon/files.h>

#include "child.h"
#include "support/tempdir.h"

namespace {

// Exercises FSOpenWithTranslate and FOpenRolling on paths of the form C:\..., with drive C mapped
// to a fresh temporary directory through an environment variable. Each test passes the drive path
// to the library and checks the result through Native, which names the same file directly. The
// variable is set before and removed after each test, so a mapping never outlives its directory.
// Child processes receive the native path and compete for the same files.
class Shared : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", dir_.path().c_str(), 1)); }
  void TearDown() override { unsetenv("QXCOMMON_DRIVE_C"); }
  std::string Native(const std::string& rel) const { return dir_.File(rel); }
  qx::test::TempDir dir_;
};

long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

// -1 stands for a missing file, which keeps it apart from an existing one of size 0; the rolling
// tests depend on the difference.
off_t SizeOf(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(Shared, OpensWithTranslationAndCreatesDirectories) {
  FILE* f = FSOpenWithTranslate("C:/new/dir/f.txt", "w", QX_SH_DENYNO, 0);
  ASSERT_NE(nullptr, f);
  fputs("x", f);
  fclose(f);
  EXPECT_EQ("x", qx::test::ReadFile(Native("new/dir/f.txt")));
  // Backslashes reach the file that was written through forward slashes.
  f = FSOpenWithTranslate("C:\\new\\dir\\f.txt", "r", QX_SH_DENYWR, 0);
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_EQ(nullptr, FSOpenWithTranslate("C:\\other\\f.txt", "r", QX_SH_DENYNO, 0));
  struct stat st {};
  EXPECT_NE(0, stat(Native("other").c_str(), &st));  // reading creates nothing
  EXPECT_EQ(nullptr, FSOpenWithTranslate(nullptr, "r", QX_SH_DENYNO, 0));
  EXPECT_EQ(nullptr, FSOpenWithTranslate("C:\\x", "", QX_SH_DENYNO, 0));
}

TEST_F(Shared, ASharingTimeOutIsNotWaitedTwice) {
  ASSERT_TRUE(qx::test::WriteFile(Native("busy.txt"), "x"));
  FILE* held = qxfsopen("C:\\busy.txt", "r", QX_SH_DENYRW, 0);
  ASSERT_NE(nullptr, held);
  const long start = NowMs();
  EXPECT_EQ(nullptr, FSOpenWithTranslate("C:\\busy.txt", "a", QX_SH_DENYNO, 1000));
  const long took = NowMs() - start;
  EXPECT_GE(took, 1000);
  // Two full waits would take at least 2000 ms, so staying under 1900 shows that the open wasn't
  // tried again with a second wait.
  EXPECT_LT(took, 1900);
  fclose(held);
}

TEST_F(Shared, RollsOnceTheFileIsTooLarge) {
  const std::string log = Native("app.log"), old = Native("app.log.old");
  ASSERT_TRUE(qx::test::WriteFile(log, std::string(1000, 'a')));
  FILE* f = FOpenRolling("C:\\app.log", "a", 1000);  // exactly the limit: kept
  ASSERT_NE(nullptr, f);
  fputs("b", f);
  fclose(f);
  EXPECT_EQ(1001, SizeOf(log));
  EXPECT_EQ(-1, SizeOf(old));

  ASSERT_TRUE(qx::test::WriteFile(old, "older generation"));
  // The log holds 1001 bytes after the "b", and 1001 > 1000. It moves to app.log.old and "a"
  // creates a new one of size 0.
  f = FOpenRolling("C:\\app.log", "a", 1000);  // one over: rolled
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_EQ(0, SizeOf(log));
  EXPECT_EQ(1001, SizeOf(old));  // the older one is replaced

  // Any mode rolls, reading included.
  ASSERT_TRUE(qx::test::WriteFile(log, "12345"));
  // 5 bytes exceed the limit of 4, so the roll comes first and "r", which creates nothing, finds
  // no file.
  f = FOpenRolling("C:\\app.log", "r", 4);
  EXPECT_EQ(nullptr, f);  // rolled away, nothing left to read
  EXPECT_EQ(5, SizeOf(old));

  EXPECT_EQ(nullptr, FOpenRolling(nullptr, "a", 10));
  EXPECT_EQ(nullptr, FOpenRolling("C:\\app.log", "", 10));
}

TEST_F(Shared, ALogHeldOpenForWritingIsNotRolled) {
  const std::string log = Native("held.log");
  ASSERT_TRUE(qx::test::WriteFile(log, std::string(100, 'a')));
  qx::test::Child writer({"hold", log, "a", std::to_string(QX_SH_DENYNO)});
  ASSERT_EQ("ok", writer.ReadLine());
  // The writer shares everything, so a plain append would be granted. The null result shows that
  // an oversized log which can't be rolled isn't opened either.
  EXPECT_EQ(nullptr, FOpenRolling("C:\\held.log", "a", 10));
  EXPECT_EQ(100, SizeOf(log));
  writer.Release();
  EXPECT_EQ(0, writer.Wait());
  FILE* f = FOpenRolling("C:\\held.log", "a", 10);
  ASSERT_NE(nullptr, f);
  fclose(f);
  // All 100 bytes moved in one piece, so the refused attempt had left the log complete.
  EXPECT_EQ(100, SizeOf(log + ".old"));
}

TEST_F(Shared, TwoProcessesRollOneLog) {
  const std::string log = Native("shared.log");
  const long max = 4000;
  std::vector<std::unique_ptr<qx::test::Child>> writers;
  for (const char* tag : {"A", "B", "C"}) {
    writers.push_back(std::make_unique<qx::test::Child>(
        std::vector<std::string>{"roll", log, std::to_string(max), "400", tag}));
  }
  // All are released before the first Wait, so that their writing overlaps.
  for (auto& w : writers) w->Release();
  for (auto& w : writers) EXPECT_EQ(0, w->Wait());  // every open succeeded
  // Each generation was rolled only once it had grown past the limit, so
  // the older one is never a fresh file rolled by a second roller.
  const off_t old_size = SizeOf(log + ".old");
  EXPECT_GT(old_size, max);
  // The limit may be overrun a little, because a writer can add its line after another has checked
  // the size. The allowance is 64 bytes for each of three writers, 4192 in total; a line takes 46
  // with its newline.
  EXPECT_LE(old_size, max + 3 * 64);
  EXPECT_LE(SizeOf(log), max + 3 * 64);
  // No line was torn or written twice.
  std::map<std::string, int> seen;
  // Only the last two generations exist, since each roll replaces the older file. Lines can
  // therefore be missing, and the test checks just those that remain.
  for (const std::string& file : {log + ".old", log}) {
    std::istringstream in(qx::test::ReadFile(file));
    std::string line;
    while (std::getline(in, line)) {
      // getline drops the newline, so a whole line counts 45. A torn or merged one has another
      // length.
      EXPECT_EQ(45u, line.size()) << line;
      // One map serves both files, so a line present in each would count 2 and fail.
      EXPECT_EQ(1, ++seen[line]) << line;
    }
  }
}

}  // namespace
