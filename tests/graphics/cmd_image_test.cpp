// tests/graphics/cmd_image_test.cpp — `qxtool image`, the real binary.
#include <gtest/gtest.h>

#include "bmp_builder.h"
#include "gif_builder.h"
#include "graphics_util.h"
#include "support/process.h"
#include "support/tempdir.h"

namespace {

using qx::test::RunProcess;

// Carries pixels and the transparent index through the program: a GIF is written here, described
// by info, converted, and read back for comparison.
TEST(QxtoolImage, InfoAndConvert) {
  qx::test::TempDir dir;
  // Five distinct values are what the "5 in use" in the info output below refers to.
  const std::vector<uint8_t> px = gift::Noise(40 * 30, 5);
  gift::GenPtr g = gift::Make(40, 30, px);
  GenericTransparency t{1, 4};
  int rc = -1;
  ASSERT_TRUE(qx::test::WriteFile(dir.File("in.GIF"), gift::WriteGif(g.get(), &t, &rc)));

  auto res = RunProcess({QXTOOL_PATH, "image", "info", dir.File("in.GIF")});
  EXPECT_EQ(0, res.exit_code) << res.err;
  // Looks for fragments and not the whole output, so wording around them may change. The full
  // output is printed when one is absent.
  EXPECT_NE(std::string::npos, res.out.find("GIF, 40 x 30 pixels")) << res.out;
  EXPECT_NE(std::string::npos, res.out.find("5 in use")) << res.out;
  EXPECT_NE(std::string::npos, res.out.find("transparency: index 4 (4, 251, 2)")) << res.out;

  res = RunProcess({QXTOOL_PATH, "image", "convert", dir.File("in.GIF"), dir.File("out.gif")});
  EXPECT_EQ(0, res.exit_code) << res.err;
  // Starts at index 0 so that the 4 checked below can only come from the converted file.
  GenericTransparency back_t{0, 0};
  gift::GenPtr back = gift::LoadMemory(qx::test::ReadFile(dir.File("out.gif")), &rc, &back_t);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(px, gift::PixelsOf(back.get()));
  EXPECT_EQ(4, back_t.index);
}

TEST(QxtoolImage, BitmapsAndIconsConvertToGif) {
  qx::test::TempDir dir;
  std::vector<uint8_t> px(7 * 5);
  // 35 pixels counted modulo 16 use the 16 values of a 4-bit image, and neighbours differ, so a
  // swapped nibble or a shifted row would be noticed.
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 16);
  ASSERT_TRUE(qx::test::WriteFile(dir.File("pic.bmp"), bmpt::Simple(px, 7, 5, 4)));
  auto res = RunProcess({QXTOOL_PATH, "image", "info", dir.File("pic.bmp")});
  EXPECT_EQ(0, res.exit_code) << res.err;
  EXPECT_NE(std::string::npos, res.out.find("BMP, 7 x 5 pixels")) << res.out;
  res = RunProcess({QXTOOL_PATH, "image", "convert", dir.File("pic.bmp"), dir.File("pic.gif")});
  EXPECT_EQ(0, res.exit_code) << res.err;
  int rc = -1;
  gift::GenPtr back = gift::LoadMemory(qx::test::ReadFile(dir.File("pic.gif")), &rc);
  ASSERT_EQ(0, rc);
  // The indexes themselves must survive the conversion, not just the colours.
  EXPECT_EQ(px, gift::PixelsOf(back.get()));

  // The picture is index 3 throughout and the mask covers the top two rows. After the conversion
  // pixel 0 must carry the transparent index 253, and pixel 32 * 2, the first of the third row,
  // must still be 3.
  std::vector<uint8_t> xor_px(32 * 32, 3);
  ASSERT_TRUE(qx::test::WriteFile(dir.File("app.ico"),
                                  bmpt::IconFile({bmpt::IconImage(xor_px, [](unsigned r, unsigned) { return r < 2; })})));
  res = RunProcess({QXTOOL_PATH, "image", "info", dir.File("app.ico")});
  EXPECT_EQ(0, res.exit_code) << res.err;
  EXPECT_NE(std::string::npos, res.out.find("icon, 32 x 32 pixels")) << res.out;
  EXPECT_NE(std::string::npos, res.out.find("transparency: index 253 (192, 192, 192)")) << res.out;
  res = RunProcess({QXTOOL_PATH, "image", "convert", dir.File("app.ico"), dir.File("app.gif")});
  EXPECT_EQ(0, res.exit_code) << res.err;
  // convert reports on its standard output that the transparency went along. The check of index
  // 253 below proves it from the file itself.
  EXPECT_NE(std::string::npos, res.out.find("transparency kept")) << res.out;
  GenericTransparency t{0, 0};
  back = gift::LoadMemory(qx::test::ReadFile(dir.File("app.gif")), &rc, &t);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(253, t.index);
  EXPECT_EQ(253, GenericGraphicPixels(back.get())[0]);
  EXPECT_EQ(3, GenericGraphicPixels(back.get())[32 * 2]);
}

TEST(QxtoolImage, ErrorsAndUsage) {
  qx::test::TempDir dir;
  // Has the GIF signature and then too little data, so it fails as content and not as a file of
  // another type.
  ASSERT_TRUE(qx::test::WriteFile(dir.File("bad.gif"), "GIF89a-no"));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("x.bmp"), "BM"));
  // An icon header that announces 0 images. The length is given because the bytes include NULs.
  ASSERT_TRUE(qx::test::WriteFile(dir.File("x.ico"), std::string("\0\0\1\0\0\0", 6)));
  // A well-formed 24-bit image: one pixel of 3 bytes padded to 4. It reaches the message for an
  // unsupported depth, which differs from the one for a damaged file.
  ASSERT_TRUE(qx::test::WriteFile(
      dir.File("deep.bmp"), bmpt::File(bmpt::InfoHeader(1, 1, 24, 0, 0), "", std::string(4, '\0'))));
  // Exit code 1 is for files that cannot be handled and 2 for a wrong command line. in_err is a
  // fragment expected on standard error.
  struct Row {
    std::vector<std::string> args;
    int exit_code;
    const char* in_err;
  };
  // x.png is never created and still gives "unsupported image type", so the name is judged before
  // the open. With a bad input and an .png output the exit code is 2: the output name is checked
  // before the input is read.
  const Row rows[] = {
      {{"info", dir.File("missing.gif")}, 1, "cannot open the file"},
      {{"info", dir.File("bad.gif")}, 1, "not a valid GIF file"},
      {{"info", dir.File("x.bmp")}, 1, "not a valid BMP file"},
      {{"info", dir.File("x.png")}, 1, "unsupported image type"},
      {{"info", dir.File("deep.bmp")}, 1, "this kind of BMP is not read"},
      {{"convert", dir.File("x.ico"), dir.File("o.gif")}, 1, "not a valid icon file"},
      {{"convert", dir.File("bad.gif"), dir.File("o.gif")}, 1, "not a valid GIF file"},
      {{"convert", dir.File("bad.gif"), dir.File("o.png")}, 2, "the output must be a .gif file"},
      {{"info"}, 2, "info takes one FILE"},
      {{}, 2, "missing the action: info or convert"},
      {{"resize", "a"}, 2, "unknown action 'resize' (info or convert)"},
  };
  for (const Row& r : rows) {
    std::vector<std::string> argv{QXTOOL_PATH, "image"};
    argv.insert(argv.end(), r.args.begin(), r.args.end());
    SCOPED_TRACE(r.in_err);
    const auto res = RunProcess(argv);
    EXPECT_EQ(r.exit_code, res.exit_code);
    EXPECT_NE(std::string::npos, res.err.find(r.in_err)) << res.err;
  }
  // Two of the rows name o.gif as output and fail. Neither may leave any content there.
  EXPECT_EQ("", qx::test::ReadFile(dir.File("o.gif")));
  const auto help = RunProcess({QXTOOL_PATH, "image", "--help"});
  // Asking for help is a success, and the usage goes to standard output, unlike the usage errors
  // above.
  EXPECT_EQ(0, help.exit_code);
  EXPECT_NE(std::string::npos, help.out.find("Usage: qxtool image info FILE | convert IN OUT.gif"));
}

}  // namespace
