// tests/qxtool/cypher_test.cpp — `qxtool cypher`, the real binary, through
// pipes and through a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace {

using qx::test::RunProcess;

std::vector<std::string> Argv(std::vector<std::string> args) {
  args.insert(args.begin(), QXTOOL_PATH);
  return args;
}

// Feeds the secret as one line to "cypher make" and returns the first line of the output without
// its line end. The checks are EXPECT, so a string comes back even after a failure. The secret
// must not be empty, because an empty string is found in any output and the two searches would
// fail.
std::string Make(const std::string& secret) {
  const auto res = RunProcess(Argv({"cypher", "make"}), secret + "\n");
  EXPECT_EQ(0, res.exit_code) << res.err;
  EXPECT_EQ(std::string::npos, res.out.find(secret));
  EXPECT_EQ(std::string::npos, res.err.find(secret));
  return res.out.substr(0, res.out.find('\n'));
}

TEST(QxtoolCypher, MakeCheckReveal) {
  // The secrets cover plain text, a space and punctuation, bytes that are not valid UTF-8, and the
  // greatest accepted length; 1021 characters are refused in the next test.
  const std::vector<std::string> secrets{"hunter2", "P@ss w0rd!", "\xE9t\xE9", std::string(1020, 'k')};
  for (const std::string& secret : secrets) {
    // Cut to 20 characters so that the long secret does not flood a failure message.
    SCOPED_TRACE(secret.substr(0, 20));
    const std::string cypher = Make(secret);
    // The string has 12 digits plus four for each byte of the secret: "hunter2" gives 12 + 28 =
    // 40, and 1020 bytes give 4092.
    EXPECT_EQ(12 + 4 * secret.size(), cypher.size()) << cypher;

    auto res = RunProcess(Argv({"cypher", "check", cypher}), secret + "\n");
    EXPECT_EQ(0, res.exit_code) << res.err;
    EXPECT_EQ("matches\n", res.out);
    // Only the last byte differs, so a check that compares too little would still match. A secret
    // added to the list must not end in 'x', or the wrong one would equal it.
    std::string wrong = secret;
    wrong.back() = 'x';
    res = RunProcess(Argv({"cypher", "check", cypher}), wrong + "\n");
    EXPECT_EQ(1, res.exit_code);
    EXPECT_EQ("does not match\n", res.out);
    EXPECT_EQ(std::string::npos, res.out.find(secret));

    // The key-cypher string may come as an argument or on standard input, and both ways must give
    // back the same bytes.
    res = RunProcess(Argv({"cypher", "reveal", cypher}));
    EXPECT_EQ(0, res.exit_code) << res.err;
    EXPECT_EQ(secret + "\n", res.out);
    res = RunProcess(Argv({"cypher", "reveal"}), cypher + "\n");
    EXPECT_EQ(secret + "\n", res.out);
  }
}

TEST(QxtoolCypher, UsageErrorsAndFailures) {
  // A valid string is needed here so that the row with "extra" can fail for nothing but its
  // surplus argument.
  const std::string cypher = Make("abc");
  struct Row { std::vector<std::string> args; std::string input; int exit_code; const char* err; };
  // An empty line and no input at all both count as no secret. The value "00000000FFFE0000" has 16
  // digits, the right length for a secret of one byte (12 + 4), and is still refused, so the
  // length alone does not make a string valid.
  const Row rows[] = {
      {{"cypher"}, "", 2, "missing the action: make, check or reveal"},
      {{"cypher", "encrypt"}, "", 2, "unknown action 'encrypt' (make, check or reveal)"},
      {{"cypher", "make", "hunter2"}, "", 2, "reads the secret from standard input"},
      {{"cypher", "check"}, "abc\n", 2, "needs the key-cypher string"},
      {{"cypher", "reveal", cypher, "extra"}, "", 2, "unexpected argument 'extra'"},
      {{"cypher", "make"}, "\n", 1, "no secret given"},
      {{"cypher", "make"}, "", 1, "no secret given"},
      {{"cypher", "make"}, std::string(1021, 'k') + "\n", 1, "longer than 1020"},
      {{"cypher", "reveal", "plain text"}, "", 1, "not a key-cypher string"},
      {{"cypher", "reveal", "00000000FFFE0000"}, "", 1, "not a key-cypher string"},
      {{"cypher", "check", "zz"}, "abc\n", 1, "not a key-cypher string"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.err);
    const auto res = RunProcess(Argv(r.args), r.input);
    EXPECT_EQ(r.exit_code, res.exit_code);
    EXPECT_NE(std::string::npos, res.err.find(r.err)) << res.err;
    EXPECT_EQ("", res.out);
  }
}

// On a terminal the secret is read without echo: what the terminal shows
// holds the prompt, never the secret.
TEST(QxtoolCypher, MakeOnATerminalDoesNotEcho) {
  // The test skips rather than fails where the interpreter is absent, since only the script below
  // needs it.
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3 for the pseudo-terminal";
  // The script runs the tool on a pseudo-terminal and types the secret only after the prompt has
  // appeared. It then reads until the terminal closes, which Linux reports as an OSError, and
  // exits with the tool's own status. Decoding as latin-1 maps each byte to one character, so no
  // output can make it fail.
  const auto res = RunProcess(
      {"/usr/bin/python3", "-c",
       "import os, pty, sys, time\n"
       "pid, fd = pty.fork()\n"
       "if pid == 0:\n"
       "    os.execv(sys.argv[1], [sys.argv[1], 'cypher', 'make'])\n"
       "seen = b''\n"
       "while b'Secret: ' not in seen:\n"
       "    seen += os.read(fd, 1024)\n"
       "time.sleep(0.2)\n"  // let the tool switch echo off after its prompt
       "os.write(fd, b'tty-secret-42\\n')\n"
       "while True:\n"
       "    try:\n"
       "        chunk = os.read(fd, 1024)\n"
       "    except OSError:\n"
       "        break\n"
       "    if not chunk:\n"
       "        break\n"
       "    seen += chunk\n"
       "_, status = os.waitpid(pid, 0)\n"
       "sys.stdout.write(seen.decode('latin-1'))\n"
       "sys.exit(os.waitstatus_to_exitcode(status))\n",
       QXTOOL_PATH});
  EXPECT_EQ(0, res.exit_code) << res.out << res.err;
  EXPECT_NE(std::string::npos, res.out.find("Secret: ")) << res.out;
  // The typed text would be in the output if echo were still on, because the script collects all
  // that the terminal shows.
  EXPECT_EQ(std::string::npos, res.out.find("tty-secret-42")) << res.out;
  // The key-cypher string of 13 characters: 12 + 52 digits.
  const size_t digits = res.out.find_first_of("0123456789ABCDEF", res.out.find("Secret: ") + 8);
  // The search began eight characters after the start of the prompt, just past "Secret: ", so the
  // capitals and digits of the prompt itself cannot be taken for the result.
  ASSERT_NE(std::string::npos, digits) << res.out;
  EXPECT_EQ(64u, res.out.find_first_not_of("0123456789ABCDEF", digits) - digits) << res.out;
}

}  // namespace
