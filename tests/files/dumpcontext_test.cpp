// tests/files/dumpcontext_test.cpp — the diagnostic text sink.
#include <qxcommon/files.h>

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <random>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace {

// A sink that keeps every piece it is handed.
class Sink : public DDumpContext {
 public:
  explicit Sink(DFile* f = nullptr) : DDumpContext(f) {}
  std::vector<std::string> pieces;
  // Joining the pieces lets a test check the text without depending on where it was split.
  std::string All() const {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
  }

 protected:
  // Recording alone would not do: with a file attached, numbers reach the file through the base
  // version, so without that call the "12" in the file test would be missing from dump.txt.
  void OutputString(const char* text) override {
    pieces.emplace_back(text);
    DDumpContext::OutputString(text);
  }
};

class Described : public DObject {
 public:
  void Dump(DDumpContext& dc) const override { dc << "<obj " << 7 << ">"; }
};

TEST(DDumpContext, NumberAndNullFormats) {
  Sink s;
  // The casts pick the overloads. An unsigned char prints as a number, 65 and not "A"; unsigned
  // int is the one integer type here shown in hex; a null text gives "(NULL)" but a null object
  // gives "NULL" without brackets.
  s << static_cast<unsigned char>(65) << "|" << static_cast<unsigned short>(65535) << "|"
    << static_cast<unsigned int>(255) << "|" << -3 << "|" << -5L << "|" << 4000000000ul << "|"
    << static_cast<const char*>(nullptr) << "|" << static_cast<const DObject*>(nullptr) << "|"
    << static_cast<long>(INT64_MIN) << "|" << static_cast<unsigned long>(UINT64_MAX);
  EXPECT_EQ("65|65535|0xFF|-3|-5|4000000000|(NULL)|NULL|-9223372036854775808|18446744073709551615", s.All());
  Sink p;
  int x = 0;
  p << static_cast<const void*>(&x);
  char expect[32];
  // The address differs from run to run, so the expected text is built here: a dollar sign and
  // upper-case hex without padding.
  snprintf(expect, sizeof expect, "$%lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&x)));
  EXPECT_EQ(expect, p.All());
  Sink o;
  Described d;
  // An object passed by reference or by pointer ends up in its virtual Dump, which writes back
  // into the same context, hence the same text twice.
  o << d << &d;
  EXPECT_EQ("<obj 7><obj 7>", o.All());
}

TEST(DDumpContext, TextPiecesWithoutAFile) {
  Sink s;
  s << "a\nb";
  // Without a file each newline becomes a carriage return and a newline, and the short text still
  // arrives as a single piece.
  EXPECT_EQ((std::vector<std::string>{"a\r\nb"}), s.pieces);
  Sink t;
  t << std::string(2000, 'x').c_str();
  std::vector<size_t> sizes;
  for (const std::string& p : t.pieces) sizes.push_back(p.size());
  // Plain text is handed on in pieces of 510 characters: 3 * 510 is 1530, which leaves 470 of the
  // 2000.
  EXPECT_EQ((std::vector<size_t>{510, 510, 510, 470}), sizes);
  Sink e;
  e << "";
  EXPECT_EQ((std::vector<std::string>{""}), e.pieces);  // the empty remainder is handed on too
}

TEST(DDumpContext, ChunkingPreservesTextAndBoundsPieces) {
  // The fixed seed gives the same 200 texts in every run, so a failure can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const size_t n = rng() % 3000;
    // About every fourth character is a newline, so the two characters it turns into often meet
    // the end of a piece.
    for (size_t i = 0; i < n; ++i) text.push_back(rng() % 4 == 0 ? '\n' : static_cast<char>('a' + rng() % 26));
    std::string expect;
    for (char c : text) {
      if (c == '\n') expect += '\r';
      expect += c;
    }
    Sink s;
    s << text.c_str();
    EXPECT_EQ(expect, s.All());
    // The bound is one above the 510 of plain text, which leaves room for a newline in last place
    // to grow into two characters: 509 + 2 = 511.
    for (const std::string& p : s.pieces) ASSERT_LE(p.size(), 511u);
  }
}

TEST(DDumpContext, WithAFileTextGoesStraightThroughAndNumbersThroughOutputString) {
  qx::test::TempDir dir;
  const std::string path = dir.File("dump.txt");
  DFile f;
  ASSERT_EQ(1, f.Open(path.c_str(), "wb"));
  Sink s(&f);
  s << "a\nb " << 12 << static_cast<const char*>(nullptr);
  s.Flush();
  // With a file the literal texts bypass OutputString and keep their bare newline, so only the
  // number and the null marker are recorded. An override that wants to see all text must therefore
  // run without a file.
  EXPECT_EQ((std::vector<std::string>{"12", "(NULL)"}), s.pieces);
  EXPECT_EQ(1, f.Close());
  EXPECT_EQ("a\nb 12(NULL)", qx::test::ReadFile(path));
}

TEST(DDumpContext, HexDumpRows) {
  unsigned char data[20];
  // The values wrap in a byte: index 15 holds FF and index 16 would hold 00, so the first 16 bytes
  // show every digit pair from F0 to FF.
  for (int i = 0; i < 20; ++i) data[i] = static_cast<unsigned char>(0xF0 + i);
  Sink none;
  // A zero length, a zero row width, a null format and a null buffer each produce no output at
  // all, not even an empty row.
  none.HexDump("%p:", data, 0, 16);
  none.HexDump("%p:", data, 4, 0);
  none.HexDump(nullptr, data, 4, 4);
  none.HexDump("%p:", nullptr, 4, 4);
  EXPECT_TRUE(none.pieces.empty());

  Sink one;
  // The prefix may lack a conversion. Sixteen bytes at sixteen per row fill one row exactly, and
  // no empty second row may follow.
  one.HexDump("[row]", data, 16, 16);
  EXPECT_EQ("[row] F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF\r\n", one.All());

  Sink two;
  // Five bytes at four per row give rows of 4 and 1. The format receives the address of each row's
  // first byte, so the second prefix shows data + 4.
  two.HexDump("%lX:", data, 5, 4);
  char first[32];
  char second[32];
  snprintf(first, sizeof first, "%lX:", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)));
  snprintf(second, sizeof second, "%lX:", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data + 4)));
  EXPECT_EQ(std::string(first) + " F0 F1 F2 F3\r\n" + second + " F4\r\n", two.All());

  // A prefix too long for its 32 bytes is left out, never read uninitialised.
  Sink wide;
  wide.HexDump("A prefix of more than thirty-one characters %p: ", data, 2, 8);
  EXPECT_EQ(" F0 F1\r\n", wide.All());
}

TEST(DDumpContext, DeletingADerivedSinkThroughTheBase) {
  DDumpContext* dc = new Sink();
  *dc << "x";
  delete dc;  // the virtual destructor runs the sink's own
}

}  // namespace
