// tests/files/pathtext_test.cpp — slash translation and paths in caller buffers.
#include <string.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qxcommon/files.h>

namespace {

// A parts block built from four texts.
std::vector<char> Parts(const char* drive, const char* dir, const char* name, const char* ext) {
  // Starting from zeros ends each field after its text. The copies are unbounded, so the texts
  // given must fit their fields.
  std::vector<char> p(QX_PARTS_SIZE, '\0');
  strcpy(p.data() + QX_PARTS_DRIVE, drive);
  strcpy(p.data() + QX_PARTS_DIRECTORY, dir);
  strcpy(p.data() + QX_PARTS_FILENAME, name);
  strcpy(p.data() + QX_PARTS_EXTENSION, ext);
  return p;
}

TEST(PathText, TranslatesSlashes) {
  char a[] = "a\\b/c", b[] = "a\\b/c";
  EXPECT_STREQ("a/b/c", TranslateURLSlashes(a));
  EXPECT_STREQ("a\\b\\c", TranslateDirectorySlashes(b));
  EXPECT_EQ(nullptr, TranslateURLSlashes(nullptr));
  EXPECT_EQ(nullptr, TranslateDirectorySlashes(nullptr));
  CCString s("x/y\\z"), empty;
  EXPECT_STREQ("x\\y\\z", static_cast<const char*>(TranslateDirectorySlashes(s)));
  EXPECT_STREQ("x/y/z", static_cast<const char*>(TranslateURLSlashes(s)));
  EXPECT_EQ(0u, TranslateURLSlashes(empty).Length());
}

TEST(PathText, SplitsAndMakesPaths) {
  struct Row {
    const char *path, *drive, *dir, *name, *ext;
  };
  // Both slashes separate directories but only the last dot starts the extension, so "c.d.e"
  // splits into "c.d" and ".e". Separators stay with their fields, which is why xMakePath can
  // rebuild the exact input, and a share path has no drive.
  const Row rows[] = {
      {"C:\\dir\\name.ext", "C:", "\\dir\\", "name", ".ext"},
      {"name", "", "", "name", ""},
      {"a/b\\c.d.e", "", "a/b\\", "c.d", ".e"},
      {"C:x", "C:", "", "x", ""},
      {"\\\\srv\\share\\", "", "\\\\srv\\share\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // Filling with 'z' makes a field that xSplitPath forgot to set show up as junk and not as an
    // empty text.
    std::vector<char> parts(QX_PARTS_SIZE, 'z');
    xSplitPath(r.path, parts.data());
    EXPECT_STREQ(r.drive, parts.data() + QX_PARTS_DRIVE);
    EXPECT_STREQ(r.dir, parts.data() + QX_PARTS_DIRECTORY);
    EXPECT_STREQ(r.name, parts.data() + QX_PARTS_FILENAME);
    EXPECT_STREQ(r.ext, parts.data() + QX_PARTS_EXTENSION);
    char out[300];
    xMakePath(out, parts.data(), sizeof out);
    EXPECT_STREQ(r.path, out);
  }
  // A directory longer than its field would spill into the file name: the
  // block then holds nothing rather than a wrong split.
  const std::string long_dir = "C:\\" + std::string(254, 'd') + "\\f.x";
  // The directory part is 254 letters and two backslashes. With its terminator that makes 257
  // bytes, one more than the field's 256.
  std::vector<char> parts(QX_PARTS_SIZE, 'z');
  xSplitPath(long_dir.c_str(), parts.data());
  EXPECT_EQ(std::vector<char>(QX_PARTS_SIZE, '\0'), parts);
  xSplitPath(nullptr, parts.data());
  EXPECT_EQ(std::vector<char>(QX_PARTS_SIZE, '\0'), parts);
  xSplitPath("x", nullptr);  // nothing to fill
}

TEST(PathText, MakesPathsWithinTheSize) {
  char out[32];
  // The parts lack the colon, the backslash and the dot, and xMakePath adds them; the next block
  // already carries them, and there they must not be doubled.
  std::vector<char> p = Parts("D", "dir", "f", "txt");
  xMakePath(out, p.data(), sizeof out);
  EXPECT_STREQ("D:dir\\f.txt", out);
  p = Parts("C:", "\\a\\", "b", ".c");
  xMakePath(out, p.data(), 9);  // "C:\a\b.c" and its NUL
  EXPECT_STREQ("C:\\a\\b.c", out);
  memset(out, 'q', sizeof out);
  xMakePath(out, p.data(), 8);  // one short: refused, not cut
  EXPECT_STREQ("", out);
  // Index 8 is the first byte past the size given, so it must keep its 'q'.
  EXPECT_EQ('q', out[8]);
  memset(out, 'q', sizeof out);
  // With size 0 there is no room even for a terminator, so nothing may be written.
  xMakePath(out, p.data(), 0);
  EXPECT_EQ('q', out[0]);
  xMakePath(out, nullptr, sizeof out);
  EXPECT_STREQ("", out);
  // Fields a caller filled without a terminator stay inside their bytes.
  std::vector<char> unterminated(QX_PARTS_SIZE, 'u');
  std::vector<char> big(2000);
  xMakePath(big.data(), unterminated.data(), static_cast<unsigned int>(big.size()));
  // The drive gives a letter and a colon, the other three fields give all of their 256 bytes, and
  // one backslash and one dot are added: 772 characters.
  EXPECT_EQ(2u + 256 + 1 + 256 + 1 + 256, strlen(big.data()));
}

TEST(PathText, MergesWithinTheSize) {
  struct Row {
    const char *path, *name, *result;
  };
  // Exactly one backslash ends up between path and name, whether both, one or neither brings it.
  // The leading pair of "\\server" also comes out as a single backslash, and an empty name still
  // leaves the separator behind.
  const Row rows[] = {
      {"C:\\data\\", "\\file.ini", "C:\\data\\file.ini"}, {"", "x", "x"},
      {"C:\\data", "file.ini", "C:\\data\\file.ini"},     {"\\\\server", "share", "\\server\\share"},
      {"a", "", "a\\"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    char buf[64];
    strcpy(buf, r.path);
    EXPECT_EQ(buf, xMergePath(buf, r.name, sizeof buf));
    EXPECT_STREQ(r.result, buf);
  }
  char buf[16] = "";
  EXPECT_EQ(nullptr, xMergePath(buf, "", sizeof buf));  // empty result

  // Exactly size - 1 characters fit; one more is refused with nothing written.
  char exact[12] = "C:\\dir";
  EXPECT_EQ(exact, xMergePath(exact, "abcd", 12));  // "C:\dir\abcd": 11
  EXPECT_STREQ("C:\\dir\\abcd", exact);
  char over[16] = "C:\\dir";
  // "C:\dir" ends with its terminator at index 6, so the filling starts at 7 and any write past
  // the old text becomes visible.
  memset(over + 7, 'q', sizeof over - 7);
  // "C:\dir\abcde" has 12 characters and would need 13 bytes.
  EXPECT_EQ(nullptr, xMergePath(over, "abcde", 12));
  EXPECT_STREQ("C:\\dir", over);
  EXPECT_EQ('q', over[7]);
  EXPECT_EQ(nullptr, xMergePath(nullptr, "x", 10));
  EXPECT_EQ(nullptr, xMergePath(over, nullptr, 10));

  // A name inside the buffer itself.
  char self[32] = "dir";
  // Path and name share their memory here, so the name must not be read after the join has begun
  // to overwrite it.
  EXPECT_EQ(self, xMergePath(self, self, sizeof self));
  EXPECT_STREQ("dir\\dir", self);

  // The CCString form is never cut, however long the join.
  CCString s(std::string(300, 'a').c_str());
  xMergePath(s, std::string(300, 'b').c_str());
  // 300 + 1 + 300, the one being the backslash.
  EXPECT_EQ(601u, s.Length());
  CCString unchanged("keep");
  xMergePath(unchanged, nullptr);
  EXPECT_STREQ("keep", static_cast<const char*>(unchanged));
}

TEST(PathText, FixesAbsolutePaths) {
  struct Row {
    const char* in;
    int rc;
    const char* out;
  };
  // A ".." removes the component before it and has no effect at the root, so "C:\a\..\..\..\b\."
  // ends as "C:\b". A trailing backslash is dropped except where it is the root itself. Paths
  // without a backslash after the drive are not absolute and give 0.
  const Row rows[] = {
      {"C:\\a\\b\\..\\c\\.\\d", 1, "C:\\a\\c\\d"}, {"C:\\..\\x", 1, "C:\\x"}, {"C:\\a\\..", 1, "C:\\"},
      {"C:\\a\\", 1, "C:\\a"},                     {"C:\\", 1, "C:\\"},        {"C:relative", 0, ""},
      {"C:\\\\a\\\\\\b", 1, "C:\\a\\b"},           {"\\tmp\\x\\..\\y", 1, "\\tmp\\y"},
      {"\\", 1, "\\"},                             {"C", 0, ""},               {"C:", 0, ""},
      {"", 0, ""},                                 {"C:\\a\\..\\..\\..\\b\\.", 1, "C:\\b"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    // Starting from "junk" shows that a refused path leaves an empty text and not the old content.
    char out[64] = "junk";
    EXPECT_EQ(r.rc, xFixPath(out, r.in, sizeof out));
    EXPECT_STREQ(r.out, out);
  }
  // 'C:\' needs 4 bytes; a result that does not fit is refused, not cut.
  char out[16];
  EXPECT_EQ(0, xFixPath(out, "C:\\", 3));
  EXPECT_EQ(1, xFixPath(out, "C:\\", 4));
  EXPECT_STREQ("C:\\", out);
  // "C:\abc\def" has 10 characters, so 11 bytes are just enough and 10 are refused.
  EXPECT_EQ(1, xFixPath(out, "C:\\abc\\def", 11));
  EXPECT_EQ(0, xFixPath(out, "C:\\abc\\def", 10));
  EXPECT_STREQ("", out);
  EXPECT_EQ(0, xFixPath(nullptr, "C:\\", 4));
  EXPECT_EQ(0, xFixPath(out, nullptr, 4));
}

}  // namespace
