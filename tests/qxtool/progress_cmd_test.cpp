// tests/qxtool/progress_cmd_test.cpp — long work in qxtool, the real binary:
// one line per stage through a pipe, the progress bar on a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "graphics/bmp_builder.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::RunProcess;

// Writes a picture of 9 x 4 pixels with values from 0 to 15 and returns its path. The file lives
// in the caller's directory, which must outlast its use.
std::string Picture(qx::test::TempDir& dir) {
  std::vector<uint8_t> px(9 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 16);
  const std::string path = dir.File("pic.bmp");
  EXPECT_TRUE(qx::test::WriteFile(path, bmpt::Simple(px, 9, 4, 4)));
  return path;
}

TEST(QxtoolProgress, ImageConvertThroughAPipePrintsOneLinePerStage) {
  qx::test::TempDir dir;
  const std::string in = Picture(dir), out = dir.File("pic.gif");
  const auto res = RunProcess({QXTOOL_PATH, "image", "convert", in, out});
  EXPECT_EQ(0, res.exit_code) << res.err;
  // The size is taken from the file just written, so the test does not depend on how well the GIF
  // is compressed.
  const std::string size = std::to_string(qx::test::ReadFile(out).size());
  // The whole output is compared, which fixes the order of the stages and leaves no room for extra
  // lines before the summary.
  EXPECT_EQ("reading " + in + "\nconverting 9 x 4 pixels to GIF\nwriting " + out + " (" + size + " bytes)\n" + in +
                " -> " + out + ": 9 x 4 pixels\n",
            res.out);
  // The bar moves by backspaces, so not one of them may reach a pipe.
  EXPECT_EQ(std::string::npos, res.out.find('\b'));

  // A failure stops the stages where it happened.
  const auto bad = RunProcess({QXTOOL_PATH, "image", "convert", dir.File("none.bmp"), out});
  EXPECT_EQ(1, bad.exit_code);
  // The reading stage is announced before the file is opened, so its line is there, but no later
  // stage follows it and the reason goes to standard error.
  EXPECT_EQ("reading " + dir.File("none.bmp") + "\n", bad.out);
  EXPECT_NE(std::string::npos, bad.err.find("cannot open the file")) << bad.err;
}

// On a terminal the same work draws the library's bar to its end instead,
// and the summary starts a line of its own.
TEST(QxtoolProgress, ImageConvertOnATerminalDrawsTheBar) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3 for the pseudo-terminal";
  qx::test::TempDir dir;
  const std::string in = Picture(dir), out = dir.File("pic.gif");
  // With "-c", sys.argv[1:] holds the words after the script, which form the tool's command line.
  // The terminal turns each LF into CRLF, and the script turns that back so the checks can use
  // plain line ends. The tool's exit status becomes the script's own.
  const auto res = RunProcess({"/usr/bin/python3", "-c",
                               "import os, pty, sys\n"
                               "pid, fd = pty.fork()\n"
                               "if pid == 0:\n"
                               "    os.execv(sys.argv[1], sys.argv[1:])\n"
                               "seen = b''\n"
                               "while True:\n"
                               "    try:\n"
                               "        chunk = os.read(fd, 1024)\n"
                               "    except OSError:\n"
                               "        break\n"
                               "    if not chunk:\n"
                               "        break\n"
                               "    seen += chunk\n"
                               "_, status = os.waitpid(pid, 0)\n"
                               "sys.stdout.write(seen.decode('latin-1').replace('\\r\\n', '\\n'))\n"
                               "sys.exit(os.waitstatus_to_exitcode(status))\n",
                               QXTOOL_PATH, "image", "convert", in, out});
  EXPECT_EQ(0, res.exit_code) << res.out << res.err;
  // Position 0 means that nothing comes before the scale, and the arrow starts on the line under
  // it.
  EXPECT_EQ(0u, res.out.find("0% |----|----|----|----|----|----|----|----|----|----| 100%\n   >")) << res.out;
  // Cuts off the summary, which begins with the input path and an arrow of its own. Were the
  // summary missing, this would keep the whole output, and the last check would report it.
  std::string bar = res.out.substr(0, res.out.find(in + " -> "));
  // The stage lines belong to the pipe form and must not break into the bar.
  EXPECT_EQ(std::string::npos, bar.find("reading")) << res.out;
  // 50 moves of two percent each, and the closing mark.
  size_t moves = 0;
  // Each move steps back over the '>' and writes "->", so the line grows by one dash and "\b->"
  // occurs once a move.
  for (size_t at = bar.find("\b->"); at != std::string::npos; at = bar.find("\b->", at + 1)) ++moves;
  EXPECT_EQ(50u, moves) << res.out;
  // At the end '=' takes the place of the arrow head.
  EXPECT_NE(std::string::npos, bar.find("\b=")) << res.out;
  // The bar has to close its line itself, or the summary would be joined to it.
  EXPECT_EQ('\n', bar.back()) << res.out;
  EXPECT_NE(std::string::npos, res.out.find(in + " -> " + out + ": 9 x 4 pixels\n")) << res.out;
}

}  // namespace
