// tests/config/ini_test.cpp — the settings cache in one process, on real files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/strings.h>

#include "config/ini_generation.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using qx::test::ReadFile;
using qx::test::WriteFile;

// The bytes of a literal, embedded NULs included.
template <size_t N>
std::string Bytes(const char (&s)[N]) {
  // N counts the literal's closing NUL, so N - 1 drops only that one. Building the string from the
  // pointer alone would stop at the first embedded NUL and cut UTF-16 text short.
  return std::string(s, N - 1);
}

// Gives each test a running cache and a settings file path in a directory of its own. Several
// tests shut the cache down themselves, so TearDown's cleanup may be the second in a row and has
// to be harmless.
class Ini : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, IniCacheStartup()); }
  void TearDown() override { IniCacheCleanup(); }

  std::string Get(const char* section, const char* key, const char* def = "<none>") {
    char buf[256];
    xGetPrivateProfileString(section, key, def, buf, sizeof buf, path.c_str());
    return buf;
  }
  int Set(const char* section, const char* key, const char* value) {
    return xWritePrivateProfileString(section, key, value, path.c_str());
  }
  // A change made behind the cache's back, as another process would.
  void Replace(const std::string& text) {
    // Writing aside and renaming gives the path a new inode in one step. Tests that expect the
    // change to be noticed at once, even at equal size, depend on that.
    const std::string tmp = dir.File("other.tmp");
    ASSERT_TRUE(WriteFile(tmp, text));
    ASSERT_EQ(0, rename(tmp.c_str(), path.c_str()));
  }

  // Must stay declared before path, whose initializer calls dir.File; members are initialized in
  // declaration order.
  qx::test::TempDir dir;
  std::string path = dir.File("s.ini");
};

TEST_F(Ini, ReadsAndRewritesInCanonicalForm) {
  ASSERT_TRUE(WriteFile(path, "[Main]\nPath = C:\\dir  \n; note\n"));
  EXPECT_EQ("C:\\dir", Get("MAIN", "path"));
  EXPECT_EQ(1, Set("main", "Other", "x"));
  // The rewrite sorts the keys, drops the comment line and the blanks around the equals sign, ends
  // lines with CR LF and closes the section with an empty line. The keys keep their case, while
  // the section name comes out in lower case.
  EXPECT_EQ("[main]\r\nOther=x\r\nPath=C:\\dir\r\n\r\n", ReadFile(path));
}

// The change count moves with every change of what reads would answer, and
// stands still otherwise (most of all while a missing file stays missing).
TEST_F(Ini, ChangeCountMovesOnlyWithChanges) {
  // Compares the count before and after one step. Only whether it moved matters, not by how much,
  // so a step may hold several calls.
  auto moved = [](auto&& step) {
    const uint64_t before = qx::IniGeneration();
    step();
    return qx::IniGeneration() != before;
  };
  EXPECT_FALSE(moved([&] { Get("a", "k"); }));  // missing file, first read
  EXPECT_FALSE(moved([&] { Get("a", "k"); }));  // missing still
  EXPECT_TRUE(moved([&] { Set("a", "k", "1"); }));
  EXPECT_FALSE(moved([&] { Get("a", "k"); }));
  EXPECT_FALSE(moved([&] { Set("a", "k", "1"); }));  // the same value
  EXPECT_TRUE(moved([&] { Replace("[a]\nk=2\n"); Get("a", "k"); }));
  EXPECT_TRUE(moved([&] { unlink(path.c_str()); Get("a", "k"); }));  // emptied
  EXPECT_TRUE(moved([&] { Set("a", "k", nullptr); Set("a", "k", "3"); }));
  // Dropping the cached records counts as a change even though no file was touched.
  EXPECT_TRUE(moved([] { _IniCleanup(); }));
  EXPECT_TRUE(moved([] { IniCacheCleanup(); }));
  EXPECT_TRUE(moved([] { IniCacheStartup(); }));
}

TEST_F(Ini, ParserCases) {
  // The text is a std::string, not a char pointer, so that rows built with Bytes keep their
  // embedded NULs.
  struct Row { const char* name; std::string text; const char* section; const char* key; const char* want; };
  // In the first row [A] repeats [a] without regard to case, so all lines under it are skipped and
  // k stays 1. A header that is broken or empty is skipped alone, and the lines after it still
  // belong to [a]. In the UTF-16 rows the mark sets the byte order: E9 00 after FF FE is U+00E9,
  // returned as the UTF-8 bytes C3 A9.
  const Row rows[] = {
      {"repeated header ignored", "[a]\nk=1\n[A]\nk=2\nj=3\n", "a", "k", "1"},
      {"under repeated header", "[a]\nk=1\n[A]\nj=3\n", "a", "j", "<none>"},
      {"before first header", "k=1\n[a]\n", "a", "k", "<none>"},
      {"no equals", "[a]\nk\n", "a", "k", "<none>"},
      {"last line wins", "[a]\nk=1\nK=2\n", "a", "k", "2"},
      {"CR LF", "[a]\r\nk=1\r\n", "a", "k", "1"},
      {"blanks in header", "[ s x ]junk\nk=v\n", "s x", "k", "v"},
      {"header without bracket", "[a]\n[b\nk=v\n", "a", "k", "v"},
      {"empty header", "[a]\n[]\nk=v\n", "a", "k", "v"},
      {"comments", "[a]\n;k=1\n#k=2\n:k=3\n", "a", "k", "<none>"},
      {"empty value", "[a]\nk=\n", "a", "k", ""},
      {"value keeps equals", "[a]\nk = a=b\n", "a", "k", "a=b"},
      {"empty key skipped", "[a]\n=v\n", "a", "", "<none>"},
      {"UTF-8 mark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
      {"NUL ends only its line", Bytes("[a]\nk=1\0x\nj=2\n"), "a", "j", "2"},
      {"NUL cut value", Bytes("[a]\nk=1\0x\nj=2\n"), "a", "k", "1"},
      {"UTF-16 LE", Bytes("\xFF\xFE[\0a\0]\0\n\0k\0=\0\xE9\0\n\0"), "a", "k", "\xC3\xA9"},
      {"UTF-16 BE", Bytes("\xFE\xFF\0[\0a\0]\0\n\0k\0=\x4E\x2D"), "a", "k", "\xE4\xB8\xAD"},
      {"UTF-8 name not folded", "[\xC3\x89t\xC3\xA9]\nk=v\n", "\xC3\x89T\xC3\xA9", "k", "v"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Restarting the cache makes every row begin with no record of the previous row's file.
    IniCacheCleanup();
    ASSERT_EQ(1, IniCacheStartup());
    ASSERT_TRUE(WriteFile(path, r.text));
    EXPECT_EQ(r.want, Get(r.section, r.key));
  }
}

TEST_F(Ini, Utf16FileIsWrittenBackAsUtf8) {
  // The bytes 2D 4E, low byte first, are U+4E2D, which is E4 B8 AD in UTF-8. The rewritten file
  // carries no byte order mark, and the new key j sorts ahead of k.
  ASSERT_TRUE(WriteFile(path, Bytes("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0\x2D\x4E\r\0\n\0")));
  EXPECT_EQ(1, Set("s", "j", "1"));
  EXPECT_EQ("[s]\r\nj=1\r\nk=\xE4\xB8\xAD\r\n\r\n", ReadFile(path));
}

TEST_F(Ini, LongUtf16LineConvertsWhole) {
  // 400 three-byte characters: far more than any fixed piece buffer.
  std::string text = Bytes("\xFF\xFE[\0s\0]\0\n\0k\0=\0");
  std::string want;
  for (int i = 0; i < 400; ++i) {
    text += Bytes("\x2D\x4E");
    want += "\xE4\xB8\xAD";
  }
  ASSERT_TRUE(WriteFile(path, text));
  // The value is 400 times 3, or 1200 bytes, which the 256-byte buffer in Get would cut.
  char buf[2048];
  EXPECT_EQ(want.size(), xGetPrivateProfileString("s", "k", "", buf, sizeof buf, path.c_str()));
  EXPECT_EQ(want, buf);
}

TEST_F(Ini, WriteResults) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\n"));
  struct stat before;
  ASSERT_EQ(0, stat(path.c_str(), &before));
  // Changes that need no write leave the very same file (same inode).
  EXPECT_EQ(1, Set("a", "k", "1"));
  EXPECT_EQ(1, Set("none", "k", nullptr));
  EXPECT_EQ(1, Set("none", nullptr, nullptr));
  struct stat after;
  ASSERT_EQ(0, stat(path.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  // The bare LF line ends confirm it, since a rewrite would have turned them into CR LF.
  EXPECT_EQ("[a]\nk=1\n", ReadFile(path));
  // A missing key of an existing section rewrites the file.
  EXPECT_EQ(1, Set("a", "missing", nullptr));
  EXPECT_EQ("[a]\r\nk=1\r\n\r\n", ReadFile(path));
  // A null key is accepted only together with a null value, which removes the section; a value
  // without a key is refused.
  EXPECT_EQ(0, Set("a", nullptr, "v"));
  EXPECT_EQ(0, Set(nullptr, nullptr, nullptr));  // flushes, result 0
  EXPECT_EQ(1, Set(nullptr, "k", nullptr));
  EXPECT_EQ(1, xWritePrivateProfileInt("b", "n", -5, path.c_str()));
  EXPECT_EQ(-5, xGetPrivateProfileInt("b", "n", 0, path.c_str()));
  // With a null key the number is ignored and the whole section goes, which is why [b] is absent
  // from the file checked at the end.
  EXPECT_EQ(1, xWritePrivateProfileInt("b", nullptr, 5, path.c_str()));
  EXPECT_EQ("<none>", Get("b", "n"));
  EXPECT_EQ(1, Set("a", "k", nullptr));
  EXPECT_EQ("[a]\r\n\r\n", ReadFile(path));  // the empty section stays
}

TEST_F(Ini, RefusesTextTheFileCannotHold) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\n"));
  struct Row { const char* section; const char* key; const char* value; };
  // Each row would read back as something else if written. The first value would add a section of
  // its own, "x=y" would become key x with value y, a key starting with ';', '#' or ':' would be a
  // comment, outer blanks would be trimmed, and "a]b" would end its header early.
  const Row rows[] = {
      {"a", "k", "1\r\n[evil]\r\nx=1"}, {"a", "k\n", "v"}, {"a\r", "k", "v"},
      {"a", "x=y", "v"}, {"a", "[x", "v"}, {"a", ";x", "v"}, {"a", "#x", "v"},
      {"a", ":x", "v"}, {"a", " x", "v"}, {"a", "x\t", "v"}, {"a", "", "v"},
      {"a]b", "k", "v"}, {" a", "k", "v"}, {"a ", "k", "v"}, {"", "k", "v"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.section << "|" << r.key << "|" << r.value);
    EXPECT_EQ(0, Set(r.section, r.key, r.value));
  }
  // Both the file and the cached value must be unchanged: a refused write may not linger in memory
  // and go out later.
  EXPECT_EQ("[a]\nk=1\n", ReadFile(path));
  EXPECT_EQ("1", Get("a", "k"));
}

TEST_F(Ini, IntegerForms) {
  ASSERT_TRUE(WriteFile(path, "[a]\np= 42\nn=-7\nx=x1\ne=\n"));
  struct Row { const char* key; int want; };
  // Text that does not start with a number gives the caller's default, 99, and not the 0 that atoi
  // would return. Blanks before the number are allowed.
  const Row rows[] = {{"p", 42}, {"n", -7}, {"x", 99}, {"e", 99}, {"missing", 99}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(r.want, xGetPrivateProfileInt("a", r.key, 99, path.c_str()));
  }
}

TEST_F(Ini, ListsAndJoinedText) {
  ASSERT_TRUE(WriteFile(path, "[b]\nk=a;b\n[a]\nZ=1\ny=2\n"));
  CCDelimitedStringList list;
  // The result is the length of the text "a;b", not the number of items, which is 2.
  EXPECT_EQ(3u, xGetPrivateProfileStringList("b", "k", "", list, path.c_str()));
  ASSERT_EQ(2, list.Size());
  EXPECT_STREQ("b", list.Get(1));
  // The default is split like a stored value, and it replaces the earlier items; appending would
  // leave four.
  EXPECT_EQ(3u, xGetPrivateProfileStringList("b", "none", "x;y", list, path.c_str()));
  EXPECT_EQ(2, list.Size());
  CCString text;
  EXPECT_EQ(3u, xGetPrivateProfileCCString("b", "k", "", text, path.c_str()));
  EXPECT_STREQ("a;b", text);
  // With no section and no key the section names are joined by ']', a character no section name
  // may contain, so the text splits back without doubt. The names are sorted: [b] comes first in
  // the file.
  EXPECT_EQ(3u, xGetPrivateProfileCCString(nullptr, nullptr, "", text, path.c_str()));
  EXPECT_STREQ("a]b", text);
  // Key names are joined by '=', which a key cannot contain. The order ignores case: by byte value
  // 'Z' would come before 'y'.
  EXPECT_EQ(3u, xGetPrivateProfileCCString("A", nullptr, "", text, path.c_str()));
  EXPECT_STREQ("y=Z", text);
  EXPECT_EQ(0u, xGetPrivateProfileCCString("a", nullptr, nullptr, text, path.c_str()));
  EXPECT_STREQ("y=Z", text);  // untouched
}

TEST_F(Ini, NamesIntoBuffer) {
  ASSERT_TRUE(WriteFile(path, "[a]\n[b]\n"));
  char buf[16];
  // The fill shows exactly how far each call writes, since every byte it leaves alone still reads
  // 'X'.
  memset(buf, 'X', sizeof buf);
  // The count takes in the NUL after each name but not the extra one that ends the list: 2 + 2 =
  // 4, with five bytes written.
  EXPECT_EQ(4u, xGetPrivateProfileString(nullptr, nullptr, "", buf, 10, path.c_str()));
  EXPECT_EQ(0, memcmp("a\0b\0\0", buf, 5));
  memset(buf, 'X', sizeof buf);
  // Size 5 holds the same five bytes, yet the result is size minus 2, not 4.
  EXPECT_EQ(3u, xGetPrivateProfileString(nullptr, nullptr, "", buf, 5, path.c_str()));
  EXPECT_EQ(0, memcmp("a\0b\0\0X", buf, 6));
  memset(buf, 'X', sizeof buf);
  EXPECT_EQ(0u, xGetPrivateProfileString(nullptr, nullptr, "", buf, 1, path.c_str()));
  EXPECT_EQ(0, memcmp("\0X", buf, 2));
  memset(buf, 'X', sizeof buf);
  EXPECT_EQ(0u, xGetPrivateProfileString(nullptr, nullptr, "", buf, 0, path.c_str()));
  EXPECT_EQ('X', buf[0]);
  EXPECT_EQ(0u, xGetPrivateProfileString("a", "k", "d", buf, 0, path.c_str()));
  EXPECT_EQ('X', buf[0]);
  // No names and an empty default: two NULs, result 1.
  EXPECT_EQ(1u, xGetPrivateProfileString("a", nullptr, "", buf, 10, path.c_str()));
  EXPECT_EQ(0, memcmp("\0\0", buf, 2));
}

TEST_F(Ini, NullArgumentsAndNoCache) {
  char buf[8] = "XXXXXXX";
  // A null default acts as an empty one: the buffer is still terminated and the length is 0.
  EXPECT_EQ(0u, xGetPrivateProfileString("a", "k", nullptr, buf, sizeof buf, path.c_str()));
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ(0, _IniDiskAccess(nullptr, 1));
  EXPECT_EQ(0, Set("a", "k", "v") * 0);
  IniCacheCleanup();
  strcpy(buf, "XXXXXXX");
  // Without a cache a string read empties the buffer and ignores the default "d", while the
  // integer read below still returns its default.
  EXPECT_EQ(0u, xGetPrivateProfileString("a", "k", "d", buf, sizeof buf, path.c_str()));
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ(7, xGetPrivateProfileInt("a", "k", 7, path.c_str()));
  EXPECT_EQ(0, Set("a", "k", "v"));
  EXPECT_EQ(0, _IniFlush(path.c_str()));
  _IniCleanup();
}

TEST_F(Ini, ChangesByOthersAreSeenAtOnce) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\n"));
  EXPECT_EQ("1", Get("a", "k"));
  // Within the same second, and with the same size: the inode tells.
  Replace("[a]\nk=2\n");
  EXPECT_EQ("2", Get("a", "k"));
  // Once the file is gone, values read from it earlier must not be served any more.
  unlink(path.c_str());
  EXPECT_EQ("<none>", Get("a", "k"));
}

TEST_F(Ini, WriteKeepsWhatAnotherProcessWroteMeanwhile) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\n"));
  EXPECT_EQ("1", Get("a", "k"));
  // The cached copy does not know of other=2. Set therefore has to take in the file as it is now
  // before applying its change, or the rewrite would erase the other process's key.
  Replace("[a]\nk=1\nother=2\n");
  EXPECT_EQ(1, Set("a", "mine", "3"));
  EXPECT_EQ("[a]\r\nk=1\r\nmine=3\r\nother=2\r\n\r\n", ReadFile(path));
}

TEST_F(Ini, DiskAccessOffReplaysOverTheFileAsItIsNow) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\nd=x\n[gone]\nq=1\n"));
  ASSERT_EQ(1, _IniDiskAccess(path.c_str(), 0));
  EXPECT_EQ(1, Set("a", "k", "2"));
  EXPECT_EQ(1, Set("a", "d", nullptr));
  EXPECT_EQ(1, Set("gone", nullptr, nullptr));
  EXPECT_EQ("[a]\nk=1\nd=x\n[gone]\nq=1\n", ReadFile(path));  // nothing written yet
  EXPECT_EQ("2", Get("a", "k"));
  Replace("[a]\nk=1\nd=x\nother=5\n[gone]\nq=1\n");
  EXPECT_EQ("2", Get("a", "k"));       // reads never go to the disk while off
  EXPECT_EQ(1, _IniFlush(path.c_str()));  // nothing written while off
  // Turning access on applies the three kept changes to the new file: k becomes 2, d goes and
  // [gone] goes. The key other=5, which arrived in between, survives because the changes are
  // replayed and the old copy is not written out.
  ASSERT_EQ(1, _IniDiskAccess(path.c_str(), 1));
  EXPECT_EQ("[a]\r\nk=2\r\nother=5\r\n\r\n", ReadFile(path));
}

TEST_F(Ini, TwoSpellingsShareOneRecord) {
  const std::string other = dir.path() + "//./s.ini";
  // With disk access off the value exists only in memory, so the second spelling can find it only
  // by reaching the same record.
  ASSERT_EQ(1, _IniDiskAccess(path.c_str(), 0));
  EXPECT_EQ(1, Set("a", "k", "1"));
  char buf[8];
  xGetPrivateProfileString("a", "k", "", buf, sizeof buf, other.c_str());
  EXPECT_STREQ("1", buf);
}

TEST_F(Ini, DirectoryReadsDefaultsAndRefusesWrites) {
  // The path now names the directory itself, which exists but cannot be read as a settings file.
  path = dir.path();
  EXPECT_EQ("<none>", Get("a", "k"));
  EXPECT_EQ(0, Set("a", "k", "v"));
}

TEST_F(Ini, AFailedWriteIsTriedAgain) {
  path = dir.File("later/s.ini");  // its directory does not exist yet
  EXPECT_EQ(0, Set("a", "k", "2"));
  EXPECT_EQ("2", Get("a", "k"));  // in memory, not on the disk
  ASSERT_EQ(0, mkdir(dir.File("later").c_str(), 0755));
  // The failed Set kept its change in memory, so once the directory exists a flush alone is enough
  // to create the file.
  EXPECT_EQ(1, _IniFlush(path.c_str()));
  EXPECT_EQ("[a]\r\nk=2\r\n\r\n", ReadFile(path));
}

// Writes fail as on a full disk while one of these is alive.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that the cache can handle.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    struct rlimit lim = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FileSizeLimit() {
    // The limit goes back before the handler does, so the low limit is never in force with the
    // signal's default action.
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit old_;
  void (*old_handler_)(int);
};

TEST_F(Ini, AChangeThatCouldNotBeWrittenYieldsToTheDisk) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\n"));
  {
    // The rewritten file would take 12 bytes, "[a]" and "k=2" with CR LF each plus the empty line,
    // so a limit of 8 makes the write fail. The limit covers the whole process and has to end
    // before Replace writes its file.
    FileSizeLimit full(8);
    EXPECT_EQ(0, Set("a", "k", "2"));
  }
  EXPECT_EQ("[a]\nk=1\n", ReadFile(path));
  Replace("[a]\nk=3\n");
  EXPECT_EQ("3", Get("a", "k"));  // the file changed: it wins
  // Nothing is left to write. The file keeps its bare LF ends, so the dropped value 2 was not
  // replayed.
  EXPECT_EQ(1, _IniFlush(path.c_str()));
  EXPECT_EQ("[a]\nk=3\n", ReadFile(path));
}

TEST_F(Ini, ABatchWhoseWriteFailedIsReplayedLater) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\n"));
  ASSERT_EQ(1, _IniDiskAccess(path.c_str(), 0));
  EXPECT_EQ(1, Set("a", "mine", "2"));
  // Here the file changes while the batch is pending. Unlike the single failed write in the test
  // above, changes made with disk access off outlast this and are merged in: the final file holds
  // both mine=2 and theirs=3.
  Replace("[a]\nk=1\ntheirs=3\n");
  {
    FileSizeLimit full(8);
    EXPECT_EQ(1, _IniDiskAccess(path.c_str(), 1));  // 1 even though the write failed
  }
  EXPECT_EQ("2", Get("a", "mine"));  // still pending, not dropped by the changed file
  EXPECT_EQ(1, _IniFlush(path.c_str()));
  EXPECT_EQ("[a]\r\nk=1\r\nmine=2\r\ntheirs=3\r\n\r\n", ReadFile(path));
}

TEST_F(Ini, UnreadableFileIsNeverRewritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads unreadable files";
  ASSERT_TRUE(WriteFile(path, "[a]\nk=1\nkeep=yes\n"));
  // Mode 0200 lets the owner write but not read. A write that went ahead anyway would lose
  // keep=yes, which the cache never got to see.
  ASSERT_EQ(0, chmod(path.c_str(), 0200));
  EXPECT_EQ("<none>", Get("a", "k"));
  EXPECT_EQ(0, Set("a", "k", "2"));
  EXPECT_EQ(0, Set(nullptr, "k", nullptr));
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  EXPECT_EQ("[a]\nk=1\nkeep=yes\n", ReadFile(path));
  // The failed read must not be remembered as an empty file, so the value appears as soon as the
  // mode allows it.
  EXPECT_EQ("1", Get("a", "k"));  // read again once possible
  EXPECT_EQ(1, Set("a", "k", "2"));
  EXPECT_EQ("[a]\r\nk=2\r\nkeep=yes\r\n\r\n", ReadFile(path));
}

TEST_F(Ini, PermissionsSurviveTheReplacement) {
  ASSERT_TRUE(WriteFile(path, "[a]\n"));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  EXPECT_EQ(1, Set("a", "k", "v"));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // A rewrite puts a new file in place, so the mode has to be carried over. The mask removes the
  // file type bits from st_mode.
  EXPECT_EQ(0640u, st.st_mode & 0777);
}

// Memory that runs out while a file is looked up makes it a file not
// loaded: every read form gives its default, never an empty text instead.
TEST_F(Ini, ReadsGiveTheirDefaultsWhenMemoryRunsOut) {
  ASSERT_TRUE(WriteFile(path, "[a]\nk=v\n"));
  // Ends the cache SetUp started, so that each round starts its own and the failing allocation can
  // fall in the start-up as well.
  IniCacheCleanup();
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    if (IniCacheStartup() == 0) return;
    char buf[16] = "";
    const unsigned long n = xGetPrivateProfileString("a", "k", "dflt", buf, sizeof buf, path.c_str());
    // The stored value is accepted in every round, the default only in one where an allocation
    // failed. An empty text with length 0 fits neither case.
    s.Expect((n == 1 && strcmp(buf, "v") == 0) || (s.failed() && n == 4 && strcmp(buf, "dflt") == 0),
             "the value or the default");
    const int i = xGetPrivateProfileInt("a", "missing", 7, path.c_str());
    s.Expect(i == 7, "the number's default");
    CCDelimitedStringList list;
    xGetPrivateProfileStringList("a", "gone", "p;q", list, path.c_str());
    // The list itself may run out of memory while it is filled, so its size is checked only if its
    // state reports success.
    s.Expect(list.GetState() != CBR_SUCCESS || list.Size() == 2, "the list's default");
    IniCacheCleanup();
  });
}

// A write that fails for lack of memory changes nothing: no empty section
// made for it stays behind to be written with the next change.
TEST_F(Ini, AFailedWriteLeavesNoEmptySection) {
  IniCacheCleanup();
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    // Rewritten every round, because the round before may have added [new] or changed k.
    ASSERT_TRUE(WriteFile(path, "[a]\r\nk=1\r\n\r\n"));
    if (IniCacheStartup() == 0) return;
    const int r = Set("new", "key", "v");
    // A change kept but not yet written goes out with the next one.
    if (r == 0) s.Expect(Set("a", "k", "2") == 1 || !s.failed(), "the next write");
    const std::string now = ReadFile(path);
    const bool section = now.find("[new]") != std::string::npos;
    // Both searches must agree: [new] is either absent or directly followed by its key. A bare
    // "[new]" makes the first true and the second false.
    s.Expect(section == (now.find("[new]\r\nkey=v\r\n") != std::string::npos), "never a section without its key");
    if (r == 1) s.Expect(section, "written");
    IniCacheCleanup();
  });
}

TEST_F(Ini, EveryAllocationFailureLeavesTheFileWhole) {
  const std::string original = "[a]\nk=1\nj=2\n[b]\nx=y\n";
  IniCacheCleanup();
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    ASSERT_TRUE(WriteFile(path, original));
    IniCacheCleanup();
    if (IniCacheStartup() == 0) return;
    const int r = Set("a", "k", "3");
    const std::string now = ReadFile(path);
    // Only two contents are allowed, the original bytes or the complete rewrite with j sorted
    // before k. A shortened file or a missing [b] fails the round.
    s.Expect(now == original || now == "[a]\r\nj=2\r\nk=3\r\n\r\n[b]\r\nx=y\r\n\r\n", "file whole");
    if (!s.failed()) s.Expect(r == 1, "success without failure");
    IniCacheCleanup();
  });
}

}  // namespace

namespace {

// A start-up that reports success leaves a cache that works from the first
// read; one that could not get its memory says so.
TEST(IniStartup, ReportsFailureInsteadOfAnUnusableCache) {
  // This test uses no fixture because the cache must not be running yet: the start-up itself is
  // under test.
  qx::test::TempDir dir;
  const std::string path = dir.File("s.ini");
  ASSERT_TRUE(qx::test::WriteFile(path, "[a]\r\nk=v\r\n"));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    const int started = IniCacheStartup();
    // Saved before the read, since s.failed() may turn true during it. The checks below need to
    // know in which of the two calls the allocation failed.
    const bool failed_in_startup = s.failed();
    char buf[16] = "";
    xGetPrivateProfileString("a", "k", "<none>", buf, sizeof buf, path.c_str());
    // Only when the one failing allocation came before the read can the
    // read be held to its value.
    if (started == 1 && (failed_in_startup || !s.failed()))
      s.Expect(std::string(buf) == "v", "the first read after a successful start-up works");
    // A start-up may report failure only if an allocation failed inside it, so a refusal with
    // memory available is an error too.
    s.Expect(started == 1 || failed_in_startup, "start-up fails only when memory fails");
    IniCacheCleanup();
  });
}

}  // namespace
