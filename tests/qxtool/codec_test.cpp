// tests/qxtool/codec_test.cpp — `qxtool codec`, the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using qx::test::RunProcess;

// Puts the path of the binary in front, so a row such as {"codec", "--help"} becomes a full
// argument vector. The parameter is a copy, so the insertion leaves the caller's list alone.
std::vector<std::string> Argv(std::vector<std::string> args) {
  args.insert(args.begin(), QXTOOL_PATH);
  return args;
}

// The rows pin how the tool picks its text: an argument is taken as it stands, while no argument,
// or "-", reads standard input and drops one final LF or CRLF. That is why "M\r\n" encodes to
// "TQ==", the code of "M" alone. The result is followed by one line end, even when it is empty.
TEST(QxtoolCodec, ConvertsArgumentsAndStandardInput) {
  // The input is a std::string because one row holds a NUL byte; that row gives the length 3, as a
  // plain literal would end at the NUL.
  struct Row { std::vector<std::string> args; std::string input; std::string out; };
  const Row rows[] = {
      {{"base64", "encode", "Man"}, "", "TWFu\n"},
      {{"base64", "encode"}, "Ma\n", "TWE=\n"},  // one final line end is not part of the text
      {{"base64", "encode", "-"}, "M\r\n", "TQ==\n"},
      {{"base64", "decode", "TWFu"}, "", "Man\n"},
      {{"base64", "decode"}, "TWE=\n", "Ma\n"},
      {{"base64", "encode"}, "", "\n"},
      {{"url", "encode", "a b/c"}, "", "a%20b%2Fc\n"},
      {{"url", "encode", "--extended", "x=1;y"}, "", "x%3D1%3By\n"},
      {{"url", "decode", "a+b%41%zz"}, "", "a bA%zz\n"},
      {{"url", "--bytes", "encode"}, std::string("a\0%", 3), "a%00%25\n"},
      {{"url", "--bytes", "decode", "a+b%41"}, "", "a+bA\n"},
      {{"html", "encode", "<a href=\"x\">&"}, "", "&lt;a href=&quot;x&quot;&gt;&amp;\n"},
      {{"html", "decode", "&lt;b&gt; &nbsp;Tom & Jerry"}, "", "<b> Tom & Jerry\n"},
  };
  // The checks in the loop are EXPECT, so a failing row does not hide those after it; the trace
  // names the row by its command line.
  for (const Row& r : rows) {
    std::string joined;
    for (const auto& a : r.args) joined += a + " ";
    SCOPED_TRACE("qxtool codec " + joined);
    std::vector<std::string> args{"codec"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const auto res = RunProcess(Argv(args), r.input);
    EXPECT_EQ(0, res.exit_code) << res.err;
    EXPECT_EQ(r.out, res.out);
  }
}

TEST(QxtoolCodec, LargeInputRoundTripsThroughCoreutils) {
  std::string text;
  // Kept below a pipe buffer: the test writes all input before it reads.
  for (int i = 0; i < 30000; ++i) text += static_cast<char>('!' + i % 90);
  // 30000 is a multiple of three, so the encoding is 40000 digits with no '=' padding.
  const auto enc = RunProcess(Argv({"codec", "base64", "encode"}), text);
  ASSERT_EQ(0, enc.exit_code) << enc.err;
  // With "-w 0" coreutils neither wraps its output nor ends it with a line end, so the line end
  // that qxtool adds is appended before comparing.
  const auto ref = RunProcess({"/usr/bin/base64", "-w", "0"}, text);
  EXPECT_EQ(ref.out + "\n", enc.out);
  // The encoded text goes in with its final line end, which the decoder must not count as data.
  const auto dec = RunProcess(Argv({"codec", "base64", "decode"}), enc.out);
  EXPECT_EQ(text + "\n", dec.out);
}

// Status 2 stands for a command line that cannot be used, status 1 for input that cannot be
// processed: without --bytes, a NUL byte in the text is such a failure.
TEST(QxtoolCodec, UsageErrorsAndFailures) {
  struct Row { std::vector<std::string> args; std::string input; int exit_code; const char* err; };
  const Row rows[] = {
      {{"codec"}, "", 2, "missing the codec: base64, url or html"},
      {{"codec", "rot13", "encode"}, "", 2, "unknown codec 'rot13'"},
      {{"codec", "base64"}, "", 2, "missing the direction: encode or decode"},
      {{"codec", "base64", "sideways"}, "", 2, "unknown direction 'sideways'"},
      {{"codec", "base64", "encode", "a", "b"}, "", 2, "unexpected argument 'b'"},
      {{"codec", "base64", "encode", "--wide"}, "", 2, "unknown option '--wide'"},
      {{"codec", "html", "encode", "--extended", "x"}, "", 2, "for the url codec"},
      {{"codec", "url", "encode", "--extended", "--bytes", "x"}, "", 2, "exclude each other"},
      {{"codec", "base64", "encode"}, std::string("a\0b", 3), 1, "NUL byte"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.err);
    const auto res = RunProcess(Argv(r.args), r.input);
    EXPECT_EQ(r.exit_code, res.exit_code);
    // Only a part of the message is looked for, so wording around it may change; standard output
    // must stay empty, so a pipe gets no half result.
    EXPECT_NE(std::string::npos, res.err.find(r.err)) << res.err;
    EXPECT_EQ("", res.out);
  }
  // Help that was asked for is a success and goes to standard output, unlike the errors above.
  const auto help = RunProcess(Argv({"codec", "--help"}));
  EXPECT_EQ(0, help.exit_code);
  EXPECT_NE(std::string::npos, help.out.find("Usage: qxtool codec base64|url|html encode|decode")) << help.out;
}

}  // namespace
