// tests/files/copy_test.cpp — copies between streams and files, and their results.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include <qxcommon/files.h>

#include "support/tempdir.h"

namespace {

// Every test gets its own drive with a 10000-byte file "src" on it, and data_ keeps the same bytes
// in memory to compare copies with.
class Copy : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, setenv("QXCOMMON_DRIVE_C", dir_.path().c_str(), 1));
    // Seven and 26 share no factor, so the letters run a, h, o, v, c and on through the whole
    // alphabet before they repeat. A copy that is shifted by fewer than 26 bytes therefore does
    // not match.
    for (size_t i = 0; i < 10000; ++i) data_ += static_cast<char>('a' + i * 7 % 26);
    ASSERT_TRUE(qx::test::WriteFile(Native("src"), data_));
  }
  void TearDown() override { unsetenv("QXCOMMON_DRIVE_C"); }
  std::string Native(const std::string& rel) const { return dir_.File(rel); }
  qx::test::TempDir dir_;
  std::string data_;
};

TEST_F(Copy, FileToFileInBothModes) {
  // The directory "out" does not exist yet; the copy makes it.
  EXPECT_EQ(0, CopyFromFileToFile("C:\\src", "C:\\out\\dst", QX_COPY_BINARY));
  EXPECT_EQ(data_, qx::test::ReadFile(Native("out/dst")));
  // FileCompare returns 1 for equal files, unlike the copy functions, where 0 means success.
  EXPECT_EQ(1, FileCompare("C:\\src", "C:\\out\\dst"));
  EXPECT_EQ(0, CopyFromFileToFile("C:/src", "C:/text", QX_COPY_TEXT));
  EXPECT_EQ(data_, qx::test::ReadFile(Native("text")));
  EXPECT_EQ(0, CopyNFromFileToFile("C:\\src", "C:\\part", QX_COPY_BINARY, 5000));
  EXPECT_EQ(data_.substr(0, 5000), qx::test::ReadFile(Native("part")));
  // A count of zero means no bytes, not the whole file.
  EXPECT_EQ(0, CopyNFromFileToFile("C:\\src", "C:\\none", QX_COPY_BINARY, 0));
  EXPECT_EQ("", qx::test::ReadFile(Native("none")));
}

TEST_F(Copy, ArgumentAndOpenResults) {
  FILE* s = fopen(Native("src").c_str(), "rb");
  ASSERT_NE(nullptr, s);
  struct Row {
    const char* what;
    int rc;
  };
  // Must come before the table, because the copies run while its rows are being initialised.
  ASSERT_EQ(0, mkdir(Native("dir").c_str(), 0700));
  const Row rows[] = {
      {"mode 600", CopyFromFileToFile("C:\\src", "C:\\d", 600)},
      {"null source", CopyFromFileToFile(nullptr, "C:\\d", QX_COPY_BINARY)},
      {"empty destination", CopyFromFileToFile("C:\\src", "", QX_COPY_BINARY)},
      {"null streams", CopyFromStreamToStream(nullptr, s, QX_COPY_BINARY)},
      {"null to", CopyNFromStreamToStream(s, nullptr, 0, 10)},
      {"stream mode", CopyFromStreamToFile(s, "C:\\d", 0)},
      {"null stream to file", CopyFromStreamToFile(nullptr, "C:\\d", QX_COPY_BINARY)},
      {"file to null stream", CopyFromFileToStream("C:\\src", nullptr, QX_COPY_BINARY)},
      {"missing source", CopyFromFileToFile("C:\\missing", "C:\\d", QX_COPY_BINARY)},
      {"source is a directory", CopyFromFileToStream("C:\\dir", s, QX_COPY_BINARY)},
      {"destination is a directory", CopyFromFileToFile("C:\\src", "C:\\dir", QX_COPY_BINARY)},
  };
  // In the order of the rows: 6 for a bad argument, 13 for a source that cannot be opened or read,
  // 12 for a destination that cannot be opened. Mode 0 is refused when a file has to be opened,
  // but the copies between two streams below accept it.
  const int expected[] = {6, 6, 6, 6, 6, 6, 6, 6, 13, 13, 12};
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    SCOPED_TRACE(rows[i].what);
    EXPECT_EQ(expected[i], rows[i].rc);
  }
  // mkdir succeeds only if the name is free, so this shows that no refused copy left a file there.
  EXPECT_EQ(0, mkdir(Native("d").c_str(), 0700) == 0 ? 0 : 1);  // nothing made "C:\d"
  fclose(s);
}

TEST_F(Copy, StreamsFromTheirPositions) {
  FILE* from = fopen(Native("src").c_str(), "rb");
  FILE* to = fopen(Native("dst").c_str(), "wb");
  ASSERT_NE(nullptr, from);
  ASSERT_NE(nullptr, to);
  // The copy starts at the stream's position, so only the last 1000 of the 10000 bytes are
  // written.
  ASSERT_EQ(0, fseek(from, 9000, SEEK_SET));
  EXPECT_EQ(0, CopyFromStreamToStream(from, to, 0));
  fclose(to);
  EXPECT_EQ(data_.substr(9000), qx::test::ReadFile(Native("dst")));
  rewind(from);
  to = fopen(Native("dst").c_str(), "wb");
  // 4097 is one byte more than a 4096-byte block. The copy of zero bytes that follows must add
  // nothing, which the exact length confirms.
  EXPECT_EQ(0, CopyNFromStreamToStream(from, to, 0, 4097));
  EXPECT_EQ(0, CopyNFromStreamToStream(from, to, 0, 0));
  fclose(to);
  EXPECT_EQ(data_.substr(0, 4097), qx::test::ReadFile(Native("dst")));
  fclose(from);

  FILE* out = fopen(Native("x").c_str(), "w");
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(0, CopyFromFileToStream("C:\\src", out, QX_COPY_TEXT));
  fclose(out);
  EXPECT_EQ(data_, qx::test::ReadFile(Native("x")));
}

TEST_F(Copy, ReadAndWriteErrorsAreReported) {
  // A source that cannot be read is not an empty source.
  FILE* unreadable = fopen(Native("wo").c_str(), "w");
  FILE* to = fopen(Native("dst").c_str(), "wb");
  ASSERT_NE(nullptr, unreadable);
  ASSERT_NE(nullptr, to);
  // The stream was opened for writing only, so the first read fails. End of file and a read error
  // both yield no bytes and have to be told apart.
  EXPECT_EQ(13, CopyFromStreamToStream(unreadable, to, 0));
  fclose(unreadable);
  fclose(to);

  // A full device takes nothing: while copying, or only when the buffered
  // rest is written at closing.
  FILE* full = fopen("/dev/full", "wb");
  FILE* from = fopen(Native("src").c_str(), "rb");
  ASSERT_NE(nullptr, full);
  ASSERT_NE(nullptr, from);
  EXPECT_EQ(11, CopyFromStreamToStream(from, full, 0));
  fclose(full);
  ASSERT_TRUE(qx::test::WriteFile(Native("small"), "tiny"));
  FILE* small = fopen(Native("small").c_str(), "rb");
  ASSERT_NE(nullptr, small);
  // Four bytes fit in the stream's buffer, so the writes seem to succeed and the error appears
  // only when the function closes its destination. It must check that close to return 11.
  EXPECT_EQ(11, CopyFromStreamToFile(small, "/dev/full", QX_COPY_BINARY));
  fclose(small);
  fclose(from);
}

}  // namespace
