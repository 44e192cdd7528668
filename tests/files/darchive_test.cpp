// tests/files/darchive_test.cpp — the file object, the archive and its byte images.
#include <qxcommon/files.h>

#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::ReadFile;
using qx::test::TempDir;
using qx::test::WriteFile;

// The cast keeps the low eight bits of each int, so 0xFE becomes the char with that bit pattern.
// Building the string byte by byte also keeps zero bytes, where a string made from a plain literal
// would end at the first one.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

// Stores one value into a fresh file and returns the file's bytes.
template <class T>
std::string Stored(const TempDir& dir, T value, int* result) {
  // Every call with the same dir reuses this name; "wb" empties the file first, so nothing from an
  // earlier value can show up in the result.
  const std::string path = dir.File("v.bin");
  DFile f;
  EXPECT_EQ(1, f.Open(path.c_str(), "wb"));
  DArchive ar(&f, DArchive::Store, 0);
  *result = ar.Serialize(value);
  // The close has to come before ReadFile, because until then the bytes may still sit in the
  // stream's buffer. When the archive refuses the value, the file stays empty and the caller gets
  // "".
  EXPECT_EQ(1, f.Close());
  return ReadFile(path);
}

// Loads one value from a file holding `bytes`, starting from `initial`.
template <class T>
T Loaded(const TempDir& dir, const std::string& bytes, T initial, int* result) {
  const std::string path = dir.File("l.bin");
  EXPECT_TRUE(WriteFile(path, bytes));
  DFile f;
  EXPECT_EQ(1, f.Open(path.c_str(), "rb"));
  DArchive ar(&f, DArchive::Load, 0);
  // Starting from the caller's value makes an untouched variable distinguishable from a loaded
  // one, which the short loads in ExpectImage depend on.
  T v = initial;
  *result = ar.Serialize(v);
  return v;
}

// Storing and loading are each checked against the same literal image, not just against one
// another, so a mistake made alike in both directions cannot cancel itself out.
template <class T>
void ExpectImage(const TempDir& dir, T value, const std::string& image) {
  int r = 0;
  EXPECT_EQ(image, Stored(dir, value, &r));
  EXPECT_EQ(1, r);
  // T{} is zero and none of the tested values is, so a load that returned 1 without filling the
  // variable would still fail the comparison.
  T back = Loaded(dir, image, T{}, &r);
  EXPECT_EQ(1, r);
  EXPECT_EQ(value, back);
  // Every load one byte short fails and leaves the value as it was.
  for (size_t cut = 0; cut < image.size(); ++cut) {
    // 7 is none of the values tested. For the int -2 the cuts give files of 0, 1, 2 and 3 bytes,
    // and a load that copied even the single byte 0xFE before noticing the end would change the 7.
    const T keep = static_cast<T>(7);
    EXPECT_EQ(keep, Loaded(dir, image.substr(0, cut), keep, &r)) << "cut at " << cut;
    EXPECT_EQ(0, r);
  }
}

TEST(DArchive, ByteImagesOfEveryScalar) {
  TempDir dir;
  ExpectImage<unsigned char>(dir, 0xAB, Bytes({0xAB}));
  // The low byte comes first in the file, so 0x1234 is stored as 34 12.
  ExpectImage<unsigned short>(dir, 0x1234, Bytes({0x34, 0x12}));
  ExpectImage<int>(dir, 1, Bytes({1, 0, 0, 0}));
  ExpectImage<int>(dir, -2, Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
  // A negative long is cut to its low 32 bits: -5 is 0xFFFFFFFB there, stored as FB FF FF FF.
  ExpectImage<long>(dir, -5L, Bytes({0xFB, 0xFF, 0xFF, 0xFF}));
  ExpectImage<long>(dir, 0x7FFFFFFFL, Bytes({0xFF, 0xFF, 0xFF, 0x7F}));
  // 4000000000 is 0xEE6B2800, above the signed 32-bit maximum, so it fits only because an unsigned
  // long is stored as unsigned.
  ExpectImage<unsigned long>(dir, 4000000000ul, Bytes({0x00, 0x28, 0x6B, 0xEE}));
  // The IEEE bit pattern of 1.0f is 0x3F800000 and that of the double 1.0 is 0x3FF0000000000000;
  // both are written low byte first like the integers.
  ExpectImage<float>(dir, 1.0f, Bytes({0, 0, 0x80, 0x3F}));
  ExpectImage<double>(dir, 1.0, Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
}

TEST(DArchive, LongsAreFourBytesAndOutOfRangeValuesAreRefused) {
  TempDir dir;
  int r = 0;
  // The three values lie just outside what four bytes can hold: one above the signed maximum, one
  // below the signed minimum and one above the unsigned maximum. The empty file shows that a
  // refused value writes nothing, not even its low half.
  EXPECT_EQ("", Stored<long>(dir, 0x80000000L, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ("", Stored<long>(dir, -0x80000001L, &r));
  EXPECT_EQ(0, r);
  EXPECT_EQ("", Stored<unsigned long>(dir, 0x100000000ul, &r));
  EXPECT_EQ(0, r);
  // Loading sign-extends a long and zero-extends an unsigned long.
  EXPECT_EQ(-1L, Loaded<long>(dir, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0L, &r));
  EXPECT_EQ(0xFFFFFFFFul, Loaded<unsigned long>(dir, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0ul, &r));
}

TEST(DArchive, ModesAndMissingFile) {
  DArchive none;
  // An archive without a file answers 0 to both questions, so "not loading" must not be read as
  // "storing".
  EXPECT_EQ(0, none.IsLoading());
  EXPECT_EQ(0, none.IsStoring());
  int v = 3;
  EXPECT_EQ(0, none.Serialize(v));
  EXPECT_EQ(0, none.Read(&v, 4));
  EXPECT_EQ(0, none.Write(&v, 4));

  TempDir dir;
  const std::string path = dir.File("m.bin");
  DFile f;
  ASSERT_EQ(1, f.Open(path.c_str(), "wb"));
  DArchive odd(&f, static_cast<DArchive::Mode>(0), 99);  // any mode but Load stores
  EXPECT_EQ(0, odd.IsLoading());
  EXPECT_EQ(1, odd.Serialize(v));
  DArchive copy;
  // The assigned archive works on the same DFile, so its value lands behind the one odd has
  // already written.
  copy = odd;
  EXPECT_EQ(1, copy.Serialize(v));
  // Close detaches the archive: from here both mode queries give 0 and Serialize refuses, although
  // the DFile itself stays open.
  EXPECT_EQ(1, odd.Close());
  EXPECT_EQ(0, odd.IsLoading());
  EXPECT_EQ(0, odd.IsStoring());
  EXPECT_EQ(0, odd.Serialize(v));
  EXPECT_EQ(1, f.Close());  // the archive's Close left the file open
  // Eight bytes are one int from odd and one from copy; the Serialize attempted after Close added
  // nothing.
  EXPECT_EQ(Bytes({3, 0, 0, 0, 3, 0, 0, 0}), ReadFile(path));
}

class Point : public DObject {
 public:
  int x = 0;
  double y = 0;
  // One function serves both directions, since the archive's mode decides whether a field is
  // written or read. The order of the calls is the file layout, four bytes of x and then eight of
  // y, and && stops at the first field that fails.
  int Serialize(DArchive& ar) override { return ar.Serialize(x) && ar.Serialize(y) ? 1 : 0; }
};

TEST(DArchive, ObjectsSerialiseTheirFields) {
  TempDir dir;
  const std::string path = dir.File("p.bin");
  DFile f;
  // "w+b" allows both writing and reading, so one stream can serve the two archives in turn.
  ASSERT_EQ(1, f.Open(path.c_str(), "w+b"));
  Point p;
  p.x = 9;
  p.y = 2.5;
  DArchive out(&f, DArchive::Store, 0);
  ASSERT_EQ(1, p.Serialize(out));
  // The seek does two jobs: it goes back to the first byte, and C requires a flush or a
  // positioning call between writing and then reading on an update stream.
  ASSERT_EQ(1, f.SeekToBegin());
  Point q;
  DArchive in(&f, DArchive::Load, 0);
  ASSERT_EQ(1, q.Serialize(in));
  EXPECT_EQ(9, q.x);
  EXPECT_EQ(2.5, q.y);
  // The first load used up all 12 bytes, so already the load of x finds nothing and the object
  // reports failure.
  EXPECT_EQ(0, q.Serialize(in));  // end of file
}

TEST(DFile, ArgumentChecksAndResults) {
  TempDir dir;
  DFile f;
  EXPECT_EQ(0, f.Open("", "r"));
  EXPECT_EQ(0, f.Open("x", ""));
  EXPECT_EQ(0, f.Open(nullptr, "r"));
  char buf[8];
  // Without an open stream these calls give 0, unlike the -1 of a failed write on an open stream
  // further down. Close still gives 1, even twice, so it may be called without asking whether a
  // file is open.
  EXPECT_EQ(0, f.Read(buf, 8));
  EXPECT_EQ(0, f.Write(buf, 8));
  EXPECT_EQ(0, f.Seek(0, 0));
  EXPECT_EQ(0, f.Flush());
  EXPECT_EQ(1, f.Close());
  EXPECT_EQ(1, f.Close());

  // Clearing errno first shows that the 2 below comes from this failed open and not from an
  // earlier call.
  errno = 0;
  EXPECT_EQ(0, f.Open(dir.File("missing").c_str(), "rb"));
  EXPECT_EQ(2, DFile::Errno());
  // On Linux a plain fopen with "rb" succeeds on a directory and only the reads fail, so the
  // refusal needs a check of its own.
  EXPECT_EQ(0, f.Open(dir.path().c_str(), "rb"));  // a directory is not a file
  EXPECT_EQ(5, DFile::Errno());

  const std::string path = dir.File("a.txt");
  ASSERT_EQ(1, f.Open(path.c_str(), "wt"));
  // A null and an empty text both count as zero characters written, not as an error, and "hello"
  // counts 5 because the terminator is not written.
  EXPECT_EQ(0, f.WriteString(nullptr));
  EXPECT_EQ(0, f.WriteString(""));
  EXPECT_EQ(5, f.WriteString("hello"));
  EXPECT_EQ(-1, f.Write(nullptr, 3));
  // 0x80000000 is one more than a signed 32-bit count can express. The buffer has eight bytes, so
  // the refusal must come before any of it is read.
  EXPECT_EQ(-1, f.Write(buf, 0x80000000u));
  EXPECT_EQ(1, f.Close());
  ASSERT_EQ(1, f.Open(path.c_str(), "rb"));
  EXPECT_EQ(5, f.Read(buf, 8));  // end of file: the count read
  // Origin 2 counts from the end: 5 - 2 is offset 3, where "lo" starts. The seek also clears the
  // end-of-file state left by the read before it.
  EXPECT_EQ(1, f.Seek(-2, 2));
  EXPECT_EQ(2, f.Read(buf, 2));
  EXPECT_EQ("lo", std::string(buf, 2));
  // 3 is none of the origins 0, 1 and 2, which stand for start, current position and end.
  EXPECT_EQ(0, f.Seek(0, 3));
  EXPECT_EQ(1, f.Close());

  // A stream opened for reading only reports the error of a write.
  ASSERT_EQ(1, f.Open(path.c_str(), "rb"));
  EXPECT_EQ(-1, f.Write("x", 1));
}

TEST(DFile, ErrnoTable) {
  struct Row { int e; int code; };
  // Several errno values share one code, so a code cannot be turned back into its errno. ENFILE
  // gives 2 and EMFILE gives 4 in spite of their similar names, and 0 gives the same 1 as
  // ENAMETOOLONG.
  const Row rows[] = {{EPERM, 5}, {EACCES, 5}, {EISDIR, 5}, {EROFS, 5}, {ENOENT, 2}, {ENFILE, 2},
                      {ENOTDIR, 2}, {EIO, 10}, {EINVAL, 10}, {EBADF, 6}, {EMFILE, 4}, {ENOSPC, 13},
                      {EDEADLK, 11}, {ENAMETOOLONG, 1}, {0, 1}};
  for (const Row& r : rows) {
    // Errno translates whatever errno holds at the moment, so setting it directly is enough and no
    // file operation has to fail. It also means a caller must ask before another call changes
    // errno.
    errno = r.e;
    EXPECT_EQ(r.code, DFile::Errno()) << r.e;
  }
}

TEST(DFile, ReopeningAndCopiesNeverLoseOrDoubleCloseAStream) {
  TempDir dir;
  const std::string a = dir.File("a.bin");
  const std::string b = dir.File("b.bin");
  DFile f;
  ASSERT_EQ(1, f.Open(a.c_str(), "wb"));
  ASSERT_EQ(3, f.Write("abc", 3));
  // Opening again flushes and closes the first stream.
  ASSERT_EQ(1, f.Open(b.c_str(), "wb"));
  // Three bytes are too few to fill the stream's buffer, so finding them in the file shows that
  // the second Open flushed the first stream.
  EXPECT_EQ("abc", ReadFile(a));
  {
    DFile alias(f);  // an alias: its end does not close the stream
    EXPECT_EQ(f.GetStream(), alias.GetStream());
    EXPECT_EQ(2, alias.Write("xy", 2));
  }
  // The alias and f share one stream and one position, so "z" lands behind the alias's "xy" and f
  // is still usable after the alias is gone.
  EXPECT_EQ(1, f.Write("z", 1));
  DFile other;
  ASSERT_EQ(1, other.Open(a.c_str(), "ab"));
  ASSERT_EQ(1, other.Write("d", 1));
  other = f;  // closes (flushes) its own stream first
  EXPECT_EQ("abcd", ReadFile(a));
  // other has been an alias of f since the assignment. Closing it and then f must not close the
  // one stream twice; both report success and all three bytes arrive.
  EXPECT_EQ(1, other.Close());
  EXPECT_EQ(1, f.Close());
  EXPECT_EQ("xyz", ReadFile(b));
}

TEST(DFile, SharedOpenHonoursDenials) {
  TempDir dir;
  const std::string path = dir.File("s.bin");
  ASSERT_TRUE(WriteFile(path, "data"));
  DFile holder;
  ASSERT_EQ(1, holder.SOpen(path.c_str(), "rb", 0x20, 0));  // denies writers
  DFile reader;
  // The two opens agree in both directions: the holder denies writing, which this one does not ask
  // for, and share value 0x40 denies nothing.
  EXPECT_EQ(1, reader.SOpen(path.c_str(), "rb", 0x40, 0));
  DFile writer;
  EXPECT_EQ(0, writer.SOpen(path.c_str(), "r+b", 0x40, 0));
  // 11 is the code that ErrnoTable expects for EDEADLK, so a sharing conflict can be told from a
  // missing file (2) or a denied access (5).
  EXPECT_EQ(11, DFile::Errno());
  EXPECT_EQ(0, writer.Open(path.c_str(), "ab"));  // plain opens honour it too
  EXPECT_EQ("data", ReadFile(path));
  EXPECT_EQ(1, holder.Close());
  // The denial lasts only as long as the holder's stream; the reader is still open here, but it
  // denied nothing.
  EXPECT_EQ(1, writer.Open(path.c_str(), "ab"));
}

TEST(DFile, RenameNeverReplacesAndRemoveDeletesOnlyFiles) {
  TempDir dir;
  const std::string a = dir.File("a");
  const std::string b = dir.File("b");
  const std::string c = dir.File("c");
  ASSERT_TRUE(WriteFile(a, "A"));
  ASSERT_TRUE(WriteFile(b, "B"));
  // The system's rename would silently replace b, so this refusal has to be made by DFile itself.
  EXPECT_EQ(0, DFile::Rename(a.c_str(), b.c_str()));
  EXPECT_EQ("B", ReadFile(b));
  EXPECT_EQ(1, DFile::Rename(a.c_str(), c.c_str()));
  EXPECT_EQ("A", ReadFile(c));
  EXPECT_EQ(0, DFile::Rename("", c.c_str()));
  EXPECT_EQ(0, DFile::Rename(c.c_str(), nullptr));
  EXPECT_EQ(1, DFile::Remove(c.c_str()));
  EXPECT_EQ(0, DFile::Remove(c.c_str()));
  EXPECT_EQ(0, DFile::Remove(""));
  const std::string sub = dir.File("sub");
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  // The C library's remove also deletes an empty directory on POSIX systems, so a 0 here and the
  // stat below show that Remove tells the two apart.
  EXPECT_EQ(0, DFile::Remove(sub.c_str()));
  struct stat st;
  EXPECT_EQ(0, stat(sub.c_str(), &st));
}

// The fixed set archive_child stores and loads, as bytes.
const std::string kChildImage =
    Bytes({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0xFF, 0x00, 0x28, 0x6B, 0xEE,
           0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0xBF,
           5, 0, 0, 0, 't', 'e', 'x', 't', 0,
           1, 0, 0, 0, 0,
           6, 0, 0, 0, 'w', 0, 0xE9, 0, 0, 0});

TEST(DArchive, ArchivesReadBackInAFreshProcess) {
  TempDir dir;
  const std::string path = dir.File("child.bin");
  // Storing and loading run in separate processes, so the file is the sole thing the second one
  // can get its values from.
  auto stored = qx::test::RunProcess({ARCHIVE_CHILD, "store", path});
  ASSERT_EQ(0, stored.exit_code) << stored.err;
  EXPECT_EQ(kChildImage, ReadFile(path));
  auto loaded = qx::test::RunProcess({ARCHIVE_CHILD, "load", path});
  ASSERT_EQ(0, loaded.exit_code) << loaded.err;
  // 171 is 0xAB and 4660 is 0x1234. Each text in the image has a four-byte length in bytes that
  // includes its terminator: 5 for "text", 1 for the empty one, and 6 for the last, which has two
  // bytes per character. Its 0xE9 is printed as the UTF-8 pair C3 A9.
  EXPECT_EQ("171\n4660\n-2\n-5\n4000000000\n1.5\n-0.25\ntext\n\nw\xC3\xA9\n", loaded.out);
  // A copy cut anywhere fails to load.
  const std::string cut = dir.File("cut.bin");
  // 0 leaves nothing, 3 ends exactly between two values (1 + 2 bytes), 20 ends one byte into the
  // double that starts at 19, and the last cut lacks only the final byte of the wide terminator.
  for (size_t n : {size_t{0}, size_t{3}, size_t{20}, kChildImage.size() - 1}) {
    ASSERT_TRUE(WriteFile(cut, kChildImage.substr(0, n)));
    EXPECT_EQ(4, qx::test::RunProcess({ARCHIVE_CHILD, "load", cut}).exit_code) << n;
  }
}

}  // namespace
