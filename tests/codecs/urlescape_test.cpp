// tests/codecs/urlescape_test.cpp
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "codecs/guarded.h"
#include "support/process.h"

namespace {

using qx::test::Guarded;

// Checks percent-escaping into bounded buffers and decoding in place, for URL text and for raw
// bytes. Encoders are run in Guarded buffers, so a failed call shows both the partial text it
// leaves and that it stayed within its size. The decoders exist for char* and for CCString, and
// both forms get the same inputs. Random inputs are then checked against Python, or encoded and
// decoded again.
TEST(URLize, EscapesItsSetAndEveryByteOutsideAscii) {
  struct Row { const char* text; const char* plain; const char* extended; };
  const Row rows[] = {
      {"a b/c", "a%20b%2Fc", "a%20b%2Fc"},
      {"\xE9", "%E9", "%E9"},             // upper-case digits of the unsigned byte
      {"x=1;y", "x=1;y", "x%3D1%3By"},
      {"\x01\x1F\x7F\x80", "%01%1F\x7F%80", "%01%1F\x7F%80"},  // DEL is not below 32
      {" &^<>{}!@#$%+*()[]/\\\t\"'|~",
       "%20%26%5E%3C%3E%7B%7D%21%40%23%24%25%2B%2A%28%29%5B%5D%2F%5C%09%22%27%7C%7E",
       "%20%26%5E%3C%3E%7B%7D%21%40%23%24%25%2B%2A%28%29%5B%5D%2F%5C%09%22%27%7C%7E"},
      {"AZaz09-_.,?:`", "AZaz09-_.,?:`", "AZaz09-_.,?:`"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.plain);
    char out[256];
    EXPECT_EQ(out, URLizeString(out, r.text, sizeof out));
    EXPECT_STREQ(r.plain, out);
    EXPECT_EQ(out, ExtendedURLizeString(out, r.text, sizeof out));
    EXPECT_STREQ(r.extended, out);
  }
}

TEST(URLize, RefusalsAndPartialResults) {
  struct Row { const char* text; unsigned size; bool ok; const char* holds; };
  const Row rows[] = {
      {"ab c", 5, false, "ab"},     // the escape needs room 4, only 2 are left
      {" ", 4, false, ""},          // "%20" would fit exactly, but room 4 is needed
      {" ", 5, true, "%20"},
      {"abc", 4, true, "abc"},
      {"abc", 3, false, "ab"},      // size == strlen: tried, one character short
      {"abcd", 3, false, nullptr},  // size < strlen: refused, nothing written
      {"", 0, true, nullptr},       // nothing to write, and no room to write it
      {"", 1, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << '"' << r.text << "\" size " << r.size);
    Guarded out(r.size);
    char* rc = URLizeString(out.data(), r.text, r.size);
    EXPECT_EQ(r.ok ? out.data() : nullptr, rc);
    EXPECT_TRUE(out.GuardsIntact());
    // A failed call can still leave a terminated prefix, such as "ab" for "ab c" in 5 bytes. A
    // null holds means that no byte may change; with size 0 both sides of that comparison are
    // empty, so the guard check above is what counts.
    if (r.holds != nullptr) EXPECT_STREQ(r.holds, out.data());
    else EXPECT_EQ(std::string(r.size, Guarded::kFill), out.Bytes());
  }
  char out[8];
  EXPECT_EQ(nullptr, URLizeString(nullptr, "a", 8));
  EXPECT_EQ(nullptr, URLizeString(out, nullptr, 8));
  EXPECT_EQ(nullptr, ExtendedURLizeString(out, nullptr, 8));
}

// Both URL decoders, and the char* bytes decoder, on the same inputs.
TEST(DeURLize, CharAndStringFormsAgree) {
  // The url column turns '+' into a space and the bytes column keeps it; otherwise the two
  // decoders are expected to agree.
  struct Row { const char* in; const char* url; const char* bytes; };
  const Row rows[] = {
      {"a+b%41%zz", "a bA%zz", "a+bA%zz"},
      {"a+b%41", "a bA", "a+bA"},
      {"ab%zzcd", "ab%zzcd", "ab%zzcd"},  // a malformed escape is kept, the rest too
      {"50% off", "50% off", "50% off"},
      {"%-1%+1% 5%0x", "%-1% 1% 5%0x", "%-1%+1% 5%0x"},  // no sign, blank or prefix is a digit
      {"a%414", "aA4", "aA4"},            // exactly two digits are read
      {"%e9%E9", "\xE9\xE9", "\xE9\xE9"},
      {"x%00y", "x", "x"},                // a decoded NUL ends the text
      {"%", "%", "%"}, {"%4", "%4", "%4"}, {"a%", "a%", "a%"},
      {"", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    std::string buf = r.in;
    EXPECT_EQ(buf.data(), DeURLizeString(buf.data()));
    // Decoding shortens the text but not buf.size(), so the result is read up to its NUL through
    // c_str().
    EXPECT_STREQ(r.url, buf.c_str());
    buf = r.in;
    EXPECT_EQ(buf.data(), DecodeBytesAsString(buf.data()));
    EXPECT_STREQ(r.bytes, buf.c_str());

    CCString s(r.in);
    EXPECT_EQ(1, DeURLizeCCString(s));
    EXPECT_STREQ(r.url, s);
    // The stored length has to follow the decoded text: "x%00y" ends at the decoded NUL and must
    // report 1, not 5.
    EXPECT_EQ(strlen(r.url), s.Length());
    CCString b(r.in);
    // This overload returns a reference to its own argument, not a copy, which comparing the
    // addresses shows.
    EXPECT_EQ(&b, &DecodeBytesAsString(b));
    EXPECT_STREQ(r.bytes, b);
    EXPECT_EQ(strlen(r.bytes), b.Length());
  }
  EXPECT_EQ(nullptr, DeURLizeString(nullptr));
  // The cast picks the char* overload.
  EXPECT_EQ(nullptr, DecodeBytesAsString(static_cast<char*>(nullptr)));
  CCString empty;  // unallocated
  EXPECT_EQ(1, DeURLizeCCString(empty));
  EXPECT_STREQ("", DecodeBytesAsString(empty));
}

// The reference: Python's unquote_to_bytes with "+" as a space, cut at the
// first NUL.
TEST(DeURLize, AgreesWithPythonOnRandomText) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
  // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
  std::mt19937 rng(3);
  const char alphabet[] = "%%%+0123456789abcdefABCDEFgz -\x01\xE9";
  // The bounds are inclusive and sizeof counts the terminator, so the last valid index is sizeof -
  // 2. The three '%' in the alphabet make escapes, whole and broken, more frequent.
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2), len(0, 24);
  std::string lines;
  std::vector<std::string> inputs;
  for (int i = 0; i < 500; ++i) {
    std::string s;
    for (size_t n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
    inputs.push_back(s);
    static const char hex[] = "0123456789abcdef";
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      // Inputs travel as hex digits, one line each, because they contain blanks, a control byte
      // and a byte outside ASCII that could be altered as text. An empty input becomes an empty
      // line.
      lines += {hex[c >> 4], hex[c & 15]};
    }
    lines += '\n';
  }
  // One process handles the whole batch and prints one hex line per input, in the same order. The
  // '+' is replaced before unquoting, so a plus that comes from "%2B" stays a plus.
  const auto py = qx::test::RunProcess(
      {"/usr/bin/python3", "-c",
       "import sys, urllib.parse\n"
       "for l in sys.stdin:\n"
       "  b = bytes.fromhex(l.strip())\n"
       "  print(urllib.parse.unquote_to_bytes(b.replace(b'+', b' ')).split(b'\\0')[0].hex())\n"},
      lines);
  ASSERT_EQ(0, py.exit_code) << py.err;
  size_t at = 0;
  for (const std::string& s : inputs) {
    const size_t end = py.out.find('\n', at);
    ASSERT_NE(std::string::npos, end);
    std::string expected;
    // Here end is the index of the newline, so the loop takes whole digit pairs: with at = 0 and
    // "4142" it reads at 0 and 2 and stops.
    for (size_t i = at; i + 1 < end; i += 2) expected += static_cast<char>(std::stoi(py.out.substr(i, 2), nullptr, 16));
    at = end + 1;
    std::string buf = s;
    DeURLizeString(buf.data());
    EXPECT_EQ(expected, std::string(buf.c_str())) << s;
  }
}

TEST(EncodeBytesAsString, EscapesAllButPrintableAscii) {
  struct Row { std::string bytes; unsigned size; bool ok; const char* holds; };
  const Row rows[] = {
      {std::string("a%\n", 3), 64, true, "a%25%0A"},
      {std::string("\0a\0", 3), 64, true, "%00a%00"},  // NULs are encoded, not an end
      {std::string(" ~\x7F\xFF", 4), 64, true, " ~%7F%FF"},
      {"ab%", 6, false, "ab"},  // the escape needs room 4
      {"ab%", 7, true, "ab%25"},
      {"abc", 3, false, "ab"},
      {"", 1, true, ""},
      {"a", 0, false, nullptr},  // size 0: nothing written at all
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.holds << " size " << r.size);
    Guarded out(r.size);
    // The byte count is passed separately, since the input may contain NULs. "ab%" needs 6 bytes
    // with its terminator, yet size 6 fails and 7 works, because an escape wants one byte more
    // than it uses.
    char* rc = EncodeBytesAsString(out.data(), r.size, r.bytes.data(), static_cast<unsigned>(r.bytes.size()));
    EXPECT_EQ(r.ok ? out.data() : nullptr, rc);
    EXPECT_TRUE(out.GuardsIntact());
    if (r.holds != nullptr) EXPECT_STREQ(r.holds, out.data());
    else EXPECT_EQ(std::string(r.size, Guarded::kFill), out.Bytes());
  }
  char out[8];
  EXPECT_EQ(nullptr, EncodeBytesAsString(nullptr, 8, "a", 1));
  EXPECT_EQ(nullptr, EncodeBytesAsString(out, 8, nullptr, 1));
}

TEST(EncodeBytesAsString, RoundTripsNulFreeBytes) {
  std::mt19937 rng(5);
  // Zero is left out because a decoded NUL would end the text and break the comparison.
  std::uniform_int_distribution<int> byte(1, 255);
  for (int n = 0; n < 100; ++n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (char& c : bytes) c = static_cast<char>(byte(rng));
    // At worst each byte becomes three characters; the other two bytes are the terminator and the
    // spare one. A single escaped byte thus gets 5.
    std::string out(3 * bytes.size() + 2, '#');  // an escape wants one byte to spare
    ASSERT_NE(nullptr, EncodeBytesAsString(out.data(), static_cast<unsigned>(out.size()), bytes.data(),
                                           static_cast<unsigned>(bytes.size())));
    CCString s(out.c_str());
    EXPECT_EQ(bytes, std::string(DecodeBytesAsString(s)));
  }
}

}  // namespace
