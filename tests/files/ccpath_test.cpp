// tests/files/ccpath_test.cpp — the path object: splitting, building and the
// file-system questions.
#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <qxcommon/files.h>

#include "child.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// Points drive C: at a fresh temporary directory for one test.
class DriveC : public testing::Test {
 protected:
  // The fixture builds dir_ before SetUp runs, so the directory is there when the variable is set.
  // The last argument makes setenv replace a value that is already in the environment.
  void SetUp() override { ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", dir_.path().c_str(), 1)); }
  void TearDown() override { unsetenv("QXCOMMON_DRIVE_C"); }
  // Gives the host's own path for a name on the drive: Native("d/x") is the file that the library
  // reaches as "C:\d\x". Tests prepare and check files through it, so the library's path mapping
  // is never checked against itself.
  std::string Native(const std::string& rel) const { return dir_.File(rel); }
  qx::test::TempDir dir_;
};

// Asks the system directly rather than through CCPath::IsDir, so an error in the class cannot hide
// itself. A missing path makes stat fail and counts as no directory.
bool IsDirectory(const std::string& p) {
  struct stat st {};
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Filename leaves the extension out and Basename keeps it. Directory is everything between drive
// and file name, while Dirname and Basename treat a trailing separator as the end of the last
// component: "\dir\" has the directory "\dir\" but the dirname "\" and the basename "dir". The
// last dot starts the extension unless it is the first character, so ".profile" has none and ".."
// splits into "." and ".".
TEST(CCPath, SplitsIntoItsParts) {
  struct Row {
    const char *path, *drive, *directory, *filename, *extension, *dirname, *basename;
  };
  const Row rows[] = {
      {"C:\\dir\\sub\\file.txt", "C:", "\\dir\\sub\\", "file", ".txt", "C:\\dir\\sub\\", "file.txt"},
      {"file.txt", "", "", "file", ".txt", "", "file.txt"},
      {"C:file.txt", "C:", "", "file", ".txt", "C:", "file.txt"},
      {"\\dir\\", "", "\\dir\\", "", "", "\\", "dir"},
      {"C:\\", "C:", "\\", "", "", "C:\\", ""},
      {"C:", "C:", "", "", "", "C:", ""},
      {"archive.tar.gz", "", "", "archive.tar", ".gz", "", "archive.tar.gz"},
      {".profile", "", "", ".profile", "", "", ".profile"},
      {"a.b\\c", "", "a.b\\", "c", "", "a.b\\", "c"},
      {"\\\\server\\share\\f", "", "\\\\server\\share\\", "f", "", "\\\\server\\share\\", "f"},
      {"C:abc\\", "C:", "abc\\", "", "", "C:", "abc"},
      {"..", "", "", ".", ".", "", ".."},
      {".", "", "", ".", "", "", "."},
      {"\\", "", "\\", "", "", "\\", ""},
      {"", "", "", "", "", "", ""},
      // A separator before the drive's colon: no directory, nothing read
      // out of range.
      {"/:x", "\\:", "", "x", "", "\\", ":x"},
      {"a/b/c.txt", "", "a\\b\\", "c", ".txt", "a\\b\\", "c.txt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const CCPath p(r.path);
    EXPECT_STREQ(r.drive, p.Drive());
    EXPECT_STREQ(r.directory, p.Directory());
    EXPECT_STREQ(r.filename, p.Filename());
    EXPECT_STREQ(r.extension, p.Extension());
    EXPECT_STREQ(r.dirname, p.Dirname());
    EXPECT_STREQ(r.basename, p.Basename());
  }
  // The cast selects the constructor that takes a C string. A null pointer gives an empty path of
  // length zero.
  const CCPath none(static_cast<const char*>(nullptr));
  EXPECT_STREQ("", none.FullPath());
  EXPECT_EQ(0u, none.Length());
}

TEST(CCPath, NormalisesAndComparesByteWise) {
  CCPath p("a/b/c.txt");
  EXPECT_STREQ("a\\b\\c.txt", p.FullPath());
  // Comparing with a plain string does not normalise that string, so forward slashes differ from
  // the stored backslashes. Below, CCPath("a\b/c.txt") is equal because its constructor has
  // already converted the slash.
  EXPECT_FALSE(p == "a/b/c.txt");
  EXPECT_TRUE(p == "a\\b\\c.txt");
  EXPECT_FALSE(p == "A\\b\\c.txt");
  EXPECT_FALSE(p == static_cast<const char*>(nullptr));
  EXPECT_TRUE(p == CCPath("a\\b/c.txt"));
  EXPECT_TRUE(p == CCString("a\\b\\c.txt"));
  CCPath q;
  q = p;
  EXPECT_STREQ("c.txt", q.Basename());
  // Assigning a CCString normalises just as construction does.
  q = CCString("x/y");
  EXPECT_STREQ("x\\y", static_cast<const char*>(q));
  // The reference allows a self-assignment without the literal q = q, which compilers warn about.
  const CCPath& same = q;
  q = same;  // self-assignment keeps the path
  EXPECT_STREQ("x\\y", q.FullPath());
}

TEST(CCPath, AppendsAndTrimsSeparators) {
  struct Row {
    const char *start, *tail, *result;
  };
  // Append puts exactly one separator between the two texts, however many the start ends with:
  // "C:\dir\\" and "x" give "C:\dir\x". An empty start gains none, so a relative tail stays
  // relative, and the root keeps its single one.
  const Row rows[] = {
      {"C:\\dir\\\\", "x", "C:\\dir\\x"}, {"", "x", "x"}, {"C:\\dir", "f.ini", "C:\\dir\\f.ini"},
      {"\\", "etc", "\\etc"},            {"a", "b/c", "a\\b\\c"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.start);
    CCPath p(r.start);
    EXPECT_STREQ(r.result, p.Append(r.tail));
    EXPECT_STREQ(r.result, p.FullPath());
  }
  CCPath p("a.txt");
  // AppendExtension adds its text as it stands and the parts are then split again. The last dot
  // wins, so ".txt" stops being the extension and becomes part of the file name.
  EXPECT_STREQ("a.txt.bak", p.AppendExtension(".bak"));
  EXPECT_STREQ("a.txt", p.Filename());
  EXPECT_STREQ(".bak", p.Extension());
  // A null argument leaves the path unchanged, and the current path is still returned.
  EXPECT_STREQ("a.txt.bak", p.Append(nullptr));
  EXPECT_STREQ("a.txt.bak", p.AppendExtension(nullptr));

  CCPath d("C:\\dir");
  EXPECT_STREQ("C:\\dir\\", d.AddTrailingSlash());
  EXPECT_STREQ("dir", d.Basename());
  // The second call adds nothing, because the path already ends in a separator.
  EXPECT_STREQ("C:\\dir\\", d.AddTrailingSlash());
  CCPath e("C:\\dir\\\\\\");
  EXPECT_STREQ("C:\\dir", e.RemoveTrailingSlash());
  EXPECT_STREQ("C:", e.Drive());  // the parts are not recomputed
  EXPECT_STREQ("\\dir\\\\\\", e.Directory());
}

// Each argument here points into the path object that is being changed, so an operation must
// finish reading its argument before it overwrites or frees the old text. The steps build on each
// other: the path is doubled, Dirname cuts the last "b.txt", Basename of what is left is "a", and
// adding "a" to itself gives "aa".
TEST(CCPath, OperationsMayBeGivenTheirOwnParts) {
  CCPath p("C:\\a\\b.txt");
  p.Append(p.FullPath());
  EXPECT_STREQ("C:\\a\\b.txt\\C:\\a\\b.txt", p.FullPath());
  p = p.Dirname();
  EXPECT_STREQ("C:\\a\\b.txt\\C:\\a\\", p.FullPath());
  p.SetPath(p.Basename());
  EXPECT_STREQ("a", p.FullPath());
  p.AppendExtension(p.FullPath());
  EXPECT_STREQ("aa", p.FullPath());
}

// Copies the parts into standard strings, so the result outlives the list and a whole sequence can
// be compared at once.
std::vector<std::string> PartsOf(const char* path) {
  CCStringList list;
  CCPath(path).GetDirectoryParts(list);
  std::vector<std::string> out;
  for (int i = 0; i < list.Size(); ++i) out.push_back(list.Get(i));
  return out;
}

TEST(CCPath, ListsItsDirectoryParts) {
  using V = std::vector<std::string>;
  // The parts run from the deepest to the shallowest: first the full path, then each parent with
  // its trailing separator. An absolute path ends at its root, a relative one at the empty string,
  // and "C:" alone is its own only part.
  EXPECT_EQ((V{"C:\\a\\b\\c.txt", "C:\\a\\b\\", "C:\\a\\", "C:\\"}), PartsOf("C:\\a\\b\\c.txt"));
  EXPECT_EQ((V{"a\\b", "a\\", ""}), PartsOf("a\\b"));
  EXPECT_EQ((V{"C:"}), PartsOf("C:"));
  EXPECT_EQ((V{""}), PartsOf(""));
  // A doubled separator ends the list early; MakeDirectories collapses
  // such runs before it walks the parts.
  EXPECT_EQ((V{"C:\\a\\b\\\\"}), PartsOf("C:\\a\\b\\\\"));
  CCStringList list;
  list.AddTail("stale");
  CCPath("x").GetDirectoryParts(list);
  // "x" gives two parts, "x" and the empty string. A size of two therefore shows that the stale
  // entry was dropped; with it the size would be three.
  EXPECT_EQ(2, list.Size());
}

TEST(CCPath, RunningOutOfMemoryLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    CCPath p("C:\\dir\\sub\\file.txt");
    p.Append("more\\x.y");
    p.AppendExtension(".bak");
    CCStringList parts;
    p.GetDirectoryParts(parts);
    // Six is the full count: the path itself, then the parents ending in "more\", "file.txt\",
    // "sub\", "dir\" and finally "C:\". A run that lacked memory may have fewer, but never more.
    s.Expect(parts.Size() <= 6);
    if (!s.failed()) s.Expect(std::string("C:\\dir\\sub\\file.txt\\more\\x.y.bak") == p.FullPath());
  });
}

// Parts that memory did not let us make are a failure the list records,
// never a shorter list that looks whole; so MakeDirectories never claims a
// directory it did not make.
TEST(CCPath, PartsMadeWithoutMemoryAreAFailureNotAShortList) {
  // Built outside the sweep, so only the making of the list meets failing allocations and the path
  // is whole in every run.
  const CCPath path("C:\\a\\bb\\ccc\\");
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    CCStringList parts;
    path.GetDirectoryParts(parts);
    // The state has to be saved before the next line overwrites it with success.
    const CBaseResult state = parts.GetState();
    parts.SetState(CBR_SUCCESS);
    std::string got;
    for (int i = 0; i < parts.Size(); ++i) got += std::string(parts.Get(i)) + "|";
    const std::string all = "C:\\a\\bb\\ccc\\|C:\\a\\bb\\|C:\\a\\|C:\\|";
    // On success the joined text must match completely. On failure it must be a prefix of the full
    // text, which an empty list also satisfies; a gap or a wrong order would not be.
    if (state == CBR_SUCCESS) s.Expect(got == all, "every part");
    else s.Expect(state == CBR_ERROR && all.compare(0, got.size(), got) == 0, "the parts made so far");
  });
  qx::test::TempDir dir;
  int n = 0;
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    // Each run gets a new name, d0, d1 and so on, so directories left by an earlier run cannot
    // make a later one look successful.
    const std::string target = dir.File("d" + std::to_string(n++)) + "/e/f";
    std::string windows = target;
    // FullPath holds backslashes, so the expected text is converted before the two are compared.
    std::replace(windows.begin(), windows.end(), '/', '\\');
    const CCPath p(target.c_str());
    if (windows != p.FullPath()) return;  // the path itself could not be made
    const bool made = p.MakeDirectories();
    struct stat st {};
    // This is a one-way check: true requires the directory to exist, while false may leave some of
    // the levels behind. Only a run without a failure must return true.
    s.Expect(!made || (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)), "made means there");
    if (!s.failed()) s.Expect(made, "made");
  });
}

TEST(CCPath, HomeCurrentAndModuleDirectories) {
  const char* saved = getenv("HOME");
  // Copied at once, because the setenv and unsetenv calls below may invalidate the pointer that
  // getenv returned.
  const std::string home = saved != nullptr ? saved : "";
  setenv("HOME", "/home/someone", 1);
  CCPath p;
  EXPECT_STREQ("\\home\\someone\\", p.HomeDirectory());
  setenv("HOME", "/home/someone//", 1);
  // However many slashes HOME ends with, the result ends in exactly one separator. Without HOME
  // the answer is the root.
  EXPECT_STREQ("\\home\\someone\\", p.HomeDirectory());
  unsetenv("HOME");
  EXPECT_STREQ("\\", p.HomeDirectory());
  if (saved != nullptr) setenv("HOME", home.c_str(), 1);

  // With a null buffer getcwd allocates the result itself, hence the free below. The working
  // directory belongs to the whole process, so it is put back before the test goes on.
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(nullptr, cwd);
  ASSERT_EQ(0, chdir("/"));
  EXPECT_STREQ("\\", p.CurrentDirectory());
  EXPECT_TRUE(p.IsDir());  // the root is a directory
  qx::test::TempDir dir;
  // Deeper than any fixed 260-byte buffer.
  std::string deep = dir.path();
  // Thirty levels of 21 characters each add 630 to the length. Each turn makes one level, so the
  // parent is always there for mkdir.
  for (int i = 0; i < 30; ++i) {
    deep += "/" + std::string(20, static_cast<char>('a' + i % 26));
    ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
  }
  ASSERT_EQ(0, chdir(deep.c_str()));
  std::string expected = deep + "/";
  for (char& c : expected) c = c == '/' ? '\\' : c;
  EXPECT_STREQ(expected.c_str(), p.CurrentDirectory());
  EXPECT_TRUE(p.IsDir());
  ASSERT_EQ(0, chdir(cwd));
  free(cwd);

  char exe[PATH_MAX] = {};
  // readlink does not terminate what it writes. The zeroed array and the size of one less leave a
  // null at the end.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string exe_dir(exe);
  // Adding one to the position keeps the last slash, since ModuleDirectory returns its result with
  // a trailing separator.
  exe_dir = exe_dir.substr(0, exe_dir.rfind('/') + 1);
  for (char& c : exe_dir) c = c == '/' ? '\\' : c;
  EXPECT_STREQ(exe_dir.c_str(), p.ModuleDirectory(nullptr));
}

TEST_F(DriveC, AnswersFileSystemQuestions) {
  ASSERT_TRUE(qx::test::WriteFile(Native("f.txt"), "x"));
  ASSERT_EQ(0, mkdir(Native("d").c_str(), 0700));
  struct Row {
    const char* path;
    bool dir, file, exists;
  };
  // "C:" and "\" both stand for the root of the drive, while an empty path names nothing and is
  // false on all three questions.
  const Row rows[] = {
      {"C:\\", true, false, true},          {"C:\\\\", true, false, true}, {"C:", true, false, true},
      {"\\", true, false, true},            {"C:\\d", true, false, true},  {"C:\\d\\", true, false, true},
      {"C:/f.txt", false, true, true},      {"C:\\f.txt\\", false, true, true},  // trailing separators are ignored
      {"C:\\missing", false, false, false}, {"", false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const CCPath p(r.path);
    EXPECT_EQ(r.dir, p.IsDir());
    EXPECT_EQ(r.file, p.IsFile());
    EXPECT_EQ(r.exists, p.Exists());
  }
  // A socket has both of the Windows "directory" and "file" bits set in its
  // mode; it is neither.
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = Native("s.sock");
  // The strict comparison leaves room for the terminator, which the copy below includes through
  // size() + 1.
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(0, bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  const CCPath sp("C:\\s.sock");
  EXPECT_TRUE(sp.Exists());
  // On Linux the socket type is octal 140000, which is the directory type 040000 plus the regular
  // file type 100000. Testing single bits would answer yes to both questions, so the whole type
  // field has to be compared.
  EXPECT_FALSE(sp.IsDir());
  EXPECT_FALSE(sp.IsFile());
  close(s);

  const CCPath fresh("C:\\new.log");
  // Asking whether a missing file is writable creates it, empty, and so IsFile is true on the next
  // line. The order of these checks matters. No missing directory is made on the way, as the
  // "nodir" case shows.
  EXPECT_TRUE(fresh.IsWritable());
  EXPECT_TRUE(fresh.IsFile());
  EXPECT_EQ("", qx::test::ReadFile(Native("new.log")));
  EXPECT_FALSE(CCPath("C:\\nodir\\x.log").IsWritable());
  EXPECT_FALSE(CCPath("C:\\d").IsWritable());
}

TEST_F(DriveC, MakesEveryMissingDirectory) {
  struct Row {
    const char* path;
    const char* deepest;  // relative to the drive
  };
  // The rows share one drive and run in order, so the last one repeats the first and shows that
  // existing directories count as success. The last component is always made a directory too, even
  // when it looks like a file name, as in "q.txt".
  const Row rows[] = {
      {"C:\\a\\b\\c", "a/b/c"},   {"C:\\m\\n\\\\", "m/n"},          {"C:\\x\\y\\\\z\\w", "x/y/z/w"},
      {"C:/p/q.txt", "p/q.txt"},  {"C:\\", ""},                     {"C:\\a\\b\\c", "a/b/c"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_TRUE(CCPath(r.path).MakeDirectories());
    EXPECT_TRUE(IsDirectory(Native(r.deepest)));
  }
  ASSERT_TRUE(qx::test::WriteFile(Native("file"), ""));
  // A regular file stops the walk, whether it stands in the middle of the path or at its end.
  EXPECT_FALSE(CCPath("C:\\file\\sub").MakeDirectories());
  EXPECT_FALSE(CCPath("C:\\file").MakeDirectories());
}

// Five processes create the same eight levels at once. Between finding a level missing and making
// it, another process may have made it, and that must count as success for everyone. Each round
// uses a new top directory so that all levels are missing again.
TEST_F(DriveC, MakeDirectoriesRacesOtherProcesses) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    const std::string path = "C:\\r" + std::to_string(round) + "\\a\\b\\c\\d\\e\\f\\g";
    std::vector<std::unique_ptr<qx::test::Child>> children;
    for (int i = 0; i < 4; ++i) {
      // The child inherits this process's environment, including the drive variable set in SetUp,
      // so its C: is the same directory.
      children.push_back(std::make_unique<qx::test::Child>(std::vector<std::string>{"mkdirs", path}));
    }
    const bool ours = CCPath(path.c_str()).MakeDirectories();
    EXPECT_TRUE(ours);
    for (auto& c : children) EXPECT_EQ(0, c->Wait());
    EXPECT_TRUE(IsDirectory(Native("r" + std::to_string(round) + "/a/b/c/d/e/f/g")));
  }
}

}  // namespace
