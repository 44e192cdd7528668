// tests/codecs/urlmethod_test.cpp
#include <qxcommon/codecs.h>

#include <gtest/gtest.h>

#include <string.h>

#include "codecs/guarded.h"
#include "support/sweep.h"

namespace {

using qx::test::Guarded;

// Checks that AddUrlMethod turns a typed address into a full URL, and that IsBindChar and
// IsBindString accept the right characters. Tables of rows drive most tests, covering the text
// produced, the pointer returned and buffers too small for the result. A guarded buffer catches
// writes outside the size given, and a sweep over allocation failures covers the case where memory
// runs out.
TEST(AddUrlMethod, CompletesAddresses) {
  struct Row { const char* address; const char* url; };
  const Row rows[] = {
      {"  intranet/page", "http://intranet/page"},
      {"\tjoe@example.com", "mailto:joe@example.com"},
      {"\\\\srv\\share", "file:////srv/share"},
      {"ftp://x", "ftp://x"},
      {"mailto:a@b", "mailto:a@b"},      // ":" wins over "@"
      {"c:\\dir\\f.txt", "c:/dir/f.txt"},
      {"host/a b  \r\nrest", "http://host/a b"},  // cut at the line end, blanks before it removed
      {"   ", ""},
      {"", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    char out[64];
    EXPECT_EQ(out, AddUrlMethod(out, r.address, sizeof out));
    EXPECT_STREQ(r.url, out);
  }
}

TEST(AddUrlMethod, SmallAndBadSizes) {
  struct Row { const char* address; int size; bool ok; const char* holds; };
  const Row rows[] = {
      {"host", 12, true, "http://host"},
      {"host", 11, true, ""},          // the prefixed form does not fit: out stays empty
      {"ftp://host", 5, true, "ftp:"}, // a URL with a scheme is cut to fit
      {"host", 1, true, ""},
      {"host", 0, false, nullptr},     // nothing written below size 1
      {"ftp://x", -2, false, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.address << " size " << r.size);
    // A negative size must not reach the cast, where -2 would become a huge size_t.
    const size_t room = r.size > 0 ? static_cast<size_t>(r.size) : 0;
    Guarded out(room);
    char* rc = AddUrlMethod(out.data(), r.address, r.size);
    EXPECT_EQ(r.ok ? out.data() : nullptr, rc);
    EXPECT_TRUE(out.GuardsIntact());
    if (r.holds != nullptr) EXPECT_STREQ(r.holds, out.data());
    else EXPECT_EQ(std::string(room, Guarded::kFill), out.Bytes());
  }
  char out[8];
  EXPECT_EQ(nullptr, AddUrlMethod(nullptr, "a", 8));
  EXPECT_EQ(nullptr, AddUrlMethod(out, nullptr, 8));
}

TEST(AddUrlMethod, AddressMayLieInOut) {
  // The result is longer than the input and shares its memory, so a prefix written before the
  // address is saved would destroy it.
  char buf[32] = " \\\\srv\\x";
  EXPECT_EQ(buf, AddUrlMethod(buf, buf, sizeof buf));
  EXPECT_STREQ("file:////srv/x", buf);
}

TEST(AddUrlMethod, NoWorkCopyGivesNull) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    // The old text proves that the call itself emptied the buffer on failure.
    char out[32] = "stale";
    char* rc = AddUrlMethod(out, "host", sizeof out);
    if (s.failed()) s.Expect(rc == nullptr && out[0] == '\0', "null, out empty");
    else s.Expect(rc == out && strcmp(out, "http://host") == 0, "completed");
  });
}

TEST(IsBind, Characters) {
  int allowed = 0;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // The range test comes first because strchr also finds the terminating NUL, so c == 0 would
    // otherwise count as listed.
    const bool expected = c >= 33 && c <= 126 && strchr("\"*+,/:;<=>?[\\]|~", c) == nullptr;
    EXPECT_EQ(expected ? 1 : 0, IsBindChar(ch)) << c;
    allowed += IsBindChar(ch);
  }
  // There are 94 codes from 33 to 126, and the string above excludes 16 of them.
  EXPECT_EQ(94 - 16, allowed);
  struct Row { const char* name; int rc; };
  const Row rows[] = {{"queue_1", 1}, {"a-b.c@d", 1}, {"a b", 0}, {"a:b", 0}, {"", 0}, {"\xE9", 0}};
  for (const Row& r : rows) EXPECT_EQ(r.rc, IsBindString(r.name)) << r.name;
  EXPECT_EQ(0, IsBindString(nullptr));
}

}  // namespace
