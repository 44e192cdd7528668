// tests/files/sharing_test.cpp — sharing modes inside one process and between two.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <thread>

#include <gtest/gtest.h>

#include <qxcommon/files.h>

#include "child.h"
#include "platform/sharing.h"
#include "support/tempdir.h"

namespace {

// Checks qxfsopen against a small model of the sharing rules. Compatible predicts for every pair
// of access and share whether a second open is granted, and the two matrix tests compare that with
// real opens, first inside this process and then against a Child that holds the file. The
// remaining tests cover what a matrix can't show: contents after a refusal, waiting, other
// failures, descriptor flags and a file replaced by name. A child's "ok" line has to be read
// before the test relies on its hold.
struct Access {
  const char* mode;
  bool read, write;
};
// None of these modes truncates, so one data file serves all 144 combinations: 12 ways to open
// first times 12 ways to open second.
const Access kAccesses[] = {{"r", true, false}, {"a", false, true}, {"r+", true, true}};
const int kShares[] = {QX_SH_DENYRW, QX_SH_DENYWR, QX_SH_DENYRD, QX_SH_DENYNO};

bool DeniesRead(int share) { return share == QX_SH_DENYRW || share == QX_SH_DENYRD; }
bool DeniesWrite(int share) { return share == QX_SH_DENYRW || share == QX_SH_DENYWR; }

// The Windows rule: a second open is granted when the first one's sharing
// allows what it asks for, and its own sharing allows what the first holds.
bool Compatible(const Access& a1, int s1, const Access& a2, int s2) {
  // Example: the first holds "r" with QX_SH_DENYWR and the second asks for "a". It wants to write,
  // the first denies writing, so it is refused whatever it shares itself.
  if ((a2.read && DeniesRead(s1)) || (a2.write && DeniesWrite(s1))) return false;
  // The same check with the roles swapped, so a newcomer can't deny what is already in use. With
  // "a"/QX_SH_DENYNO open first, a later "r"/QX_SH_DENYWR is refused, although the first denies
  // nothing.
  if ((a1.read && DeniesRead(s2)) || (a1.write && DeniesWrite(s2))) return false;
  return true;
}

// Monotonic, so a change of the wall clock can't disturb a measurement. Rounding down is harmless
// to the lower bounds below: if 250 ms have really passed, two rounded readings still differ by at
// least 250.
long NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

TEST(Sharing, MatrixInsideOneProcess) {
  qx::test::TempDir dir;
  const std::string path = dir.File("m.dat");
  ASSERT_TRUE(qx::test::WriteFile(path, "data"));
  for (const Access& a1 : kAccesses) {
    for (int s1 : kShares) {
      // The last argument is the wait in milliseconds. With 0 a refused pair returns without
      // waiting, which keeps the matrix quick.
      FILE* first = qxfsopen(path.c_str(), a1.mode, s1, 0);
      ASSERT_NE(nullptr, first);
      for (const Access& a2 : kAccesses) {
        for (int s2 : kShares) {
          SCOPED_TRACE(testing::Message() << a1.mode << "/" << s1 << " then " << a2.mode << "/" << s2);
          FILE* second = qxfsopen(path.c_str(), a2.mode, s2, 0);
          EXPECT_EQ(Compatible(a1, s1, a2, s2), second != nullptr);
          if (second != nullptr) {
            // Must be closed before the next pair, or its own access and denials would count
            // against that open as well as those of `first`.
            fclose(second);
          } else {
            EXPECT_EQ(32, qx::platform::LastError());
            EXPECT_EQ(EDEADLK, errno);
          }
        }
      }
      fclose(first);
    }
  }
}

TEST(Sharing, MatrixBetweenProcesses) {
  qx::test::TempDir dir;
  const std::string path = dir.File("p.dat");
  ASSERT_TRUE(qx::test::WriteFile(path, "data"));
  for (const Access& a1 : kAccesses) {
    for (int s1 : kShares) {
      // The share value travels as decimal text because it is a command-line style argument of the
      // child.
      qx::test::Child holder({"hold", path, a1.mode, std::to_string(s1)});
      ASSERT_EQ("ok", holder.ReadLine());
      for (const Access& a2 : kAccesses) {
        for (int s2 : kShares) {
          SCOPED_TRACE(testing::Message() << "child " << a1.mode << "/" << s1 << ", we " << a2.mode << "/" << s2);
          FILE* second = qxfsopen(path.c_str(), a2.mode, s2, 0);
          EXPECT_EQ(Compatible(a1, s1, a2, s2), second != nullptr);
          if (second != nullptr) fclose(second);
        }
      }
      holder.Release();
      // The old holder has to be gone before the next one starts. A leftover "r+"/QX_SH_DENYRW
      // would refuse every later open.
      EXPECT_EQ(0, holder.Wait());
    }
  }
  // And the other way round: what we hold, a child is refused.
  FILE* ours = qxfsopen(path.c_str(), "r", QX_SH_DENYWR, 0);
  ASSERT_NE(nullptr, ours);
  EXPECT_EQ(32, qx::test::Child({"try", path, "a", "64"}).Wait());
  EXPECT_EQ(0, qx::test::Child({"try", path, "r", "64"}).Wait());
  fclose(ours);
  // The same append that was refused above succeeds once our handle is closed, so the refusal came
  // from that handle alone.
  EXPECT_EQ(0, qx::test::Child({"try", path, "a", "64"}).Wait());
}

TEST(Sharing, RefusedWriterLeavesTheFileAlone) {
  qx::test::TempDir dir;
  const std::string path = dir.File("keep.ini");
  ASSERT_TRUE(qx::test::WriteFile(path, "[s]\nk=v\n"));
  qx::test::Child reader({"hold", path, "r", std::to_string(QX_SH_DENYWR)});
  ASSERT_EQ("ok", reader.ReadLine());
  // "w" empties a file as it opens it, so the sharing check has to come before the truncation. The
  // reader's denial of writing refuses both of these opens, and the text must survive them.
  EXPECT_EQ(nullptr, qxfsopen(path.c_str(), "w", QX_SH_DENYNO, 0));
  EXPECT_EQ(nullptr, qxfsopen(path.c_str(), "w+", QX_SH_DENYRW, 0));
  EXPECT_EQ("[s]\nk=v\n", qx::test::ReadFile(path));
  reader.Release();
  EXPECT_EQ(0, reader.Wait());
  FILE* f = qxfsopen(path.c_str(), "w", QX_SH_DENYNO, 0);
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_EQ("", qx::test::ReadFile(path));
}

TEST(Sharing, WaitsByTheClockAndTakesTheFileWhenFreed) {
  qx::test::TempDir dir;
  const std::string path = dir.File("busy.dat");
  ASSERT_TRUE(qx::test::WriteFile(path, "x"));
  FILE* held = qxfsopen(path.c_str(), "r", QX_SH_DENYRW, 0);
  ASSERT_NE(nullptr, held);
  long start = NowMs();
  // The holder is in this same thread and can't let go during the call, so the full 250 ms must
  // run out.
  EXPECT_EQ(nullptr, qxfsopen(path.c_str(), "r", QX_SH_DENYNO, 250));
  EXPECT_GE(NowMs() - start, 250);
  EXPECT_EQ(nullptr, qxfsopen(path.c_str(), "r", QX_SH_DENYNO, 0));
  fclose(held);

  qx::test::Child holder({"hold", path, "r", std::to_string(QX_SH_DENYRW)});
  ASSERT_EQ("ok", holder.ReadLine());
  start = NowMs();
  // The release needs its own thread, since this one is blocked inside qxfsopen.
  std::thread releaser([&] {
    usleep(300 * 1000);
    holder.Release();
  });
  // 5000 is only the upper limit. The open should succeed soon after the release at about 300 ms.
  FILE* f = qxfsopen(path.c_str(), "r", QX_SH_DENYNO, 5000);
  // Joined before anything else, because the thread uses `holder` by reference and destroying a
  // joinable std::thread ends the program.
  releaser.join();
  EXPECT_NE(nullptr, f);
  EXPECT_GE(NowMs() - start, 300);
  if (f != nullptr) fclose(f);
  EXPECT_EQ(0, holder.Wait());
}

TEST(Sharing, OtherFailuresReturnAtOnce) {
  qx::test::TempDir dir;
  // Cleared so that the ENOENT below can't be left over from an earlier call.
  errno = 0;
  EXPECT_EQ(nullptr, qxfsopen(dir.File("missing").c_str(), "r", QX_SH_DENYNO, 5000));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(2, qx::platform::LastError());
  // A missing directory reports 3, where a missing file in an existing directory reported 2.
  EXPECT_EQ(nullptr, qxfsopen(dir.File("nodir/f").c_str(), "w", QX_SH_DENYNO, 5000));
  EXPECT_EQ(3, qx::platform::LastError());
  // A directory is not a file to open, for reading or writing.
  EXPECT_EQ(nullptr, qxfsopen(dir.path().c_str(), "r", QX_SH_DENYNO, 5000));
  EXPECT_EQ(EISDIR, errno);
  EXPECT_EQ(nullptr, qxfsopen(dir.path().c_str(), "a", QX_SH_DENYNO, 5000));
  const std::string file = dir.File("f");
  ASSERT_TRUE(qx::test::WriteFile(file, ""));
  EXPECT_EQ(nullptr, qxfsopen(file.c_str(), "r", 0x50, 5000));
  EXPECT_EQ(nullptr, qxfsopen(file.c_str(), "q", QX_SH_DENYNO, 5000));
  EXPECT_EQ(nullptr, qxfsopen(file.c_str(), "", QX_SH_DENYNO, 0));
  EXPECT_EQ(nullptr, qxfsopen(nullptr, "r", QX_SH_DENYNO, 0));
  EXPECT_EQ(nullptr, qxfsopen("", "r", QX_SH_DENYNO, 0));
}

TEST(Sharing, DescriptorsAreNotInheritedAndModesWork) {
  qx::test::TempDir dir;
  const std::string path = dir.File("m.txt");
  FILE* f = qxfsopen(path.c_str(), "wt", QX_SH_DENYNO, 0);
  ASSERT_NE(nullptr, f);
  // With this flag the descriptor closes on exec, so a program started meanwhile can't keep the
  // file open.
  EXPECT_NE(0, fcntl(fileno(f), F_GETFD) & FD_CLOEXEC);
  fputs("one\n", f);
  fclose(f);
  f = qxfsopen(path.c_str(), "ab", QX_SH_DENYNO, 0);
  ASSERT_NE(nullptr, f);
  fputs("two\n", f);
  fclose(f);
  EXPECT_EQ("one\ntwo\n", qx::test::ReadFile(path));
  f = qxfsopen(path.c_str(), "r+b", QX_SH_DENYNO, 0);
  ASSERT_NE(nullptr, f);
  // Zero-filled and longer than the four bytes read, which gives EXPECT_STREQ its terminator.
  char buf[8] = {};
  EXPECT_EQ(4u, fread(buf, 1, 4, f));
  EXPECT_STREQ("one\n", buf);
  fclose(f);
  // A file only its owner may read still opens for reading, and still
  // records its denial.
  ASSERT_EQ(0, chmod(path.c_str(), 0400));
  FILE* ro = qxfsopen(path.c_str(), "r", QX_SH_DENYRD, 0);
  // A plain test instead of an ASSERT, so that the permissions are restored below even when the
  // open failed.
  if (ro != nullptr) {
    EXPECT_EQ(nullptr, qxfsopen(path.c_str(), "r", QX_SH_DENYNO, 0));
    fclose(ro);
  } else {
    ADD_FAILURE() << "read-only file did not open";
  }
  chmod(path.c_str(), 0600);
}

TEST(Sharing, ReplacedFileIsANewFile) {
  // A holder of a file that was replaced by a rename holds nothing anyone
  // can reach by name any more.
  qx::test::TempDir dir;
  const std::string path = dir.File("cfg.ini"), fresh = dir.File("cfg.new");
  ASSERT_TRUE(qx::test::WriteFile(path, "old"));
  FILE* held = qxfsopen(path.c_str(), "r", QX_SH_DENYRW, 0);
  ASSERT_NE(nullptr, held);
  ASSERT_TRUE(qx::test::WriteFile(fresh, "new"));
  // The rename gives the name to another file, while `held` keeps the old one alive. Sharing
  // therefore has to follow the file and not its path: by path, the next open would meet
  // QX_SH_DENYRW and fail.
  ASSERT_EQ(0, rename(fresh.c_str(), path.c_str()));
  FILE* f = qxfsopen(path.c_str(), "r", QX_SH_DENYRW, 0);
  ASSERT_NE(nullptr, f);
  fclose(f);
  fclose(held);
}

}  // namespace
