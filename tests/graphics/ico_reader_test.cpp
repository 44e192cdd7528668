// tests/graphics/ico_reader_test.cpp
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qxcommon/files.h>

#include "bmp_builder.h"
#include "graphics/bmp.h"
#include "graphics_util.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

// A 32 x 32 icon: pixel (r, c) is (r + c) % 16, the mask marks a 4-pixel
// border and the pixel (5, 9).
std::vector<uint8_t> XorPixels() {
  std::vector<uint8_t> px(32 * 32);
  for (unsigned r = 0; r < 32; ++r) {
    for (unsigned c = 0; c < 32; ++c) px[r * 32 + c] = static_cast<uint8_t>((r + c) % 16);
  }
  return px;
}
bool Masked(unsigned r, unsigned c) { return r < 4 || c < 4 || r >= 28 || c >= 28 || (r == 5 && c == 9); }

std::string Icon(uint32_t header_height = 64) {
  return bmpt::IconImage(XorPixels(), Masked, header_height);
}

gift::GenPtr LoadFile(const std::string& bytes, int* rc, GenericTransparency* t) {
  GenericGraphic* g = nullptr;
  *rc = qx::LoadIcoFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &g, t);
  return gift::GenPtr(*rc == 0 ? g : nullptr);
}

// `with_mask`: an icon graphic, whose mask follows the pixels.
void ExpectIcon(const GenericGraphic* g, bool with_mask = true) {
  ASSERT_EQ(32u, g->width);
  ASSERT_EQ(32u, g->height);
  const unsigned char* px = GenericGraphicPixels(g);
  const std::vector<uint8_t> want = XorPixels();
  for (unsigned r = 0; r < 32; ++r) {
    for (unsigned c = 0; c < 32; ++c) {
      ASSERT_EQ(Masked(r, c) ? 253 : want[r * 32 + c], px[r * 32 + c]) << r << "," << c;
    }
  }
  if (with_mask) {
    // The mask stays behind the pixels, bottom row first, bit 7 leftmost.
    const unsigned char* mask = px + 32 * 32;
    EXPECT_EQ(0xFF, mask[0]);                  // bottom row: all masked
    EXPECT_EQ(0xF0, mask[(31 - 10) * 4]);      // row 10: columns 0-3
    EXPECT_EQ(0x0F, mask[(31 - 10) * 4 + 3]);  // and 28-31
    EXPECT_EQ(0x40, mask[(31 - 5) * 4 + 1]);   // row 5: column 9
  }
  EXPECT_EQ(192, g->palette[3 * 253]);
  EXPECT_EQ(192, g->palette[3 * 253 + 1]);
  EXPECT_EQ(192, g->palette[3 * 253 + 2]);
  for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(bmpt::Colour(i).r, g->palette[3 * i]);
}

TEST(IcoReader, LoadsTheFirstImageWithItsMask) {
  qx::test::TempDir dir;
  const std::string path = dir.File("app.ico");
  // A second image behind the first is not looked at.
  ASSERT_TRUE(qx::test::WriteFile(path, bmpt::IconFile({Icon(), std::string(900, '\x7F')})));
  GenericTransparency t{1, 17};
  GenericGraphic* raw = nullptr;
  ASSERT_EQ(0, AllocateAndLoadICOFile(path.c_str(), &raw, &t));
  gift::GenPtr g(raw);
  EXPECT_EQ(1, t.enabled);
  EXPECT_EQ(253, t.index);  // cleared, then the default
  ExpectIcon(g.get());

  // No record: the same icon, through one of the call's own.
  ASSERT_EQ(0, AllocateAndLoadICOFile(path.c_str(), &raw, nullptr));
  ExpectIcon(raw);
  free(raw);
}

TEST(IcoReader, TheImageFormTakesEitherHeaderHeight) {
  for (uint32_t h : {32u, 64u}) {
    SCOPED_TRACE(h);
    const std::string image = Icon(h);
    GenericTransparency t{0, 0};
    GenericGraphic* raw = nullptr;
    ASSERT_EQ(0, AllocateAndLoadICO(image.data(), &raw, &t));
    gift::GenPtr g(raw);
    ExpectIcon(g.get());
  }
  // An enabled record keeps its index; the masked pixels take it.
  GenericTransparency t{1, 40};
  GenericGraphic* raw = nullptr;
  const std::string image = Icon();
  ASSERT_EQ(0, AllocateAndLoadICO(image.data(), &raw, &t));
  EXPECT_EQ(40, GenericGraphicPixels(raw)[0]);
  EXPECT_EQ(40, t.index);
  free(raw);
}

TEST(IcoReader, BadDirectoriesAndImagesGiveTheirCodes) {
  const std::string good = bmpt::IconFile({Icon()});
  auto with = [&](size_t at, const std::string& bytes) {
    std::string f = good;
    f.replace(at, bytes.size(), bytes);
    return f;
  };
  auto u32 = [](uint32_t v) {
    std::string s;
    bmpt::Put32(s, v);
    return s;
  };
  const size_t img = 6 + 16;  // where the image starts
  struct Row { const char* what; std::string file; int rc; };
  const Row rows[] = {
      {"empty", "", 5},
      {"5 bytes", good.substr(0, 5), 5},
      {"reserved set", with(0, "\1"), 5},
      {"type 2 (cursor)", with(2, "\2"), 5},
      {"no image", with(4, std::string("\0\0", 2)), 5},
      {"entries announced but missing", with(4, "\x40"), 5},
      {"byte count below a whole image (39)", with(6 + 8, u32(39)), 5},
      {"byte count below a whole image (743)", with(6 + 8, u32(743)), 5},
      {"image past the end", with(6 + 8, u32(745)), 5},
      {"offset past the end", with(6 + 12, u32(0xFFFFFFF0u)), 5},
      {"file cut inside the image", good.substr(0, good.size() - 1), 5},
      {"16 x 16", with(img + 4, u32(16)), 7},
      {"height 48", with(img + 8, u32(48)), 7},
      {"8 bits", with(img + 14, "\x08"), 7},
      {"RLE4", with(img + 16, "\x02"), 7},
      {"two planes", with(img + 12, "\x02"), 7},
      {"a larger info header", with(img, u32(108)), 7},
      {"PNG image", with(img, "\x89PNG"), 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int rc = -1;
    GenericTransparency t{1, 3};
    gift::GenPtr g = LoadFile(r.file, &rc, &t);
    EXPECT_EQ(r.rc, rc);
    EXPECT_EQ(0, t.enabled);  // cleared whatever happens
  }
  GenericGraphic* g = nullptr;
  qx::test::TempDir dir;
  EXPECT_EQ(13, AllocateAndLoadICOFile(dir.File("none.ico").c_str(), &g, nullptr));
  EXPECT_EQ(5, AllocateAndLoadICOFile(nullptr, &g, nullptr));
  EXPECT_EQ(5, AllocateAndLoadICO(nullptr, &g, nullptr));
  std::string wide = Icon();
  wide.replace(4, 4, u32(64));
  EXPECT_EQ(7, AllocateAndLoadICO(wide.data(), &g, nullptr));
  EXPECT_EQ(nullptr, g);
}

TEST(IcoReader, EveryAllocationFailureIsReported) {
  qx::test::TempDir dir;
  const std::string path = dir.File("s.ico");
  ASSERT_TRUE(qx::test::WriteFile(path, bmpt::IconFile({Icon()})));
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    GenericGraphic* g = nullptr;
    const int rc = AllocateAndLoadICOFile(path.c_str(), &g, nullptr);
    // A shortage of memory is 8, never a file that cannot be opened (13).
    s.Expect(s.failed() ? rc == 8 : rc == 0);
    s.Expect((rc == 0) == (g != nullptr));
    free(g);
  });
}

// --- Converting to GIF --------------------------------------------------------

TEST(IcoToGif, WritesTheGifBesideAndKeepsTheOldOne) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir.File("app.ico"), bmpt::IconFile({Icon()})));
  ASSERT_EQ(0, ConvertICOToGIF(dir.File("app.ico").c_str()));
  const std::string first = qx::test::ReadFile(dir.File("app.gif"));
  GenericTransparency t{0, 0};
  int rc = 0;
  gift::GenPtr g = gift::LoadMemory(first, &rc, &t);
  ASSERT_EQ(0, rc);
  EXPECT_EQ(1, t.enabled);
  EXPECT_EQ(253, t.index);  // the graphic control extension names 253
  ExpectIcon(g.get(), false);

  // A second run keeps the first GIF as app.old, replacing an older one.
  ASSERT_TRUE(qx::test::WriteFile(dir.File("app.gif"), "previous"));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("app.old"), "older"));
  ASSERT_EQ(0, ConvertICOToGIF(dir.File("app.ico").c_str()));
  EXPECT_EQ("previous", qx::test::ReadFile(dir.File("app.old")));
  EXPECT_EQ(first, qx::test::ReadFile(dir.File("app.gif")));

  // Windows-form names, and a name without an extension.
  ASSERT_EQ(0, mkdir(dir.File("d").c_str(), 0700));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("d/icon"), bmpt::IconFile({Icon()})));
  ASSERT_EQ(0, ConvertICOToGIF(dir.File("d\\icon").c_str()));
  EXPECT_EQ(first, qx::test::ReadFile(dir.File("d/icon.gif")));
}

// Another process holds the previous GIF open, denying everyone else: on
// Linux the file is still moved aside (it keeps its bytes as the ".old"
// generation, the holder keeps reading it), and the new GIF is written under
// the name, shared with nobody while it is written.
TEST(IcoToGif, AnotherProcessHoldingTheGif) {
  qx::test::TempDir dir;
  ASSERT_TRUE(qx::test::WriteFile(dir.File("app.ico"), bmpt::IconFile({Icon()})));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("app.gif"), "held by another process"));
  int ready[2], release[2];
  ASSERT_EQ(0, pipe(ready));
  ASSERT_EQ(0, pipe(release));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FILE* f = qxfsopen(dir.File("app.gif").c_str(), "rb", QX_SH_DENYRW, 0);
    char c = f != nullptr ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(3);
    if (read(release[0], &c, 1) != 1) _exit(3);
    char buf[64] = {};
    const size_t n = f != nullptr ? fread(buf, 1, sizeof buf - 1, f) : 0;
    _exit(n == strlen("held by another process") ? 0 : 4);
  }
  char c = 0;
  ASSERT_EQ(1, read(ready[0], &c, 1));
  ASSERT_EQ('y', c);
  // The holder's denial is real: this process cannot open the file.
  EXPECT_EQ(nullptr, qxfsopen(dir.File("app.gif").c_str(), "rb", QX_SH_DENYNO, 0));

  EXPECT_EQ(0, ConvertICOToGIF(dir.File("app.ico").c_str()));
  EXPECT_EQ("held by another process", qx::test::ReadFile(dir.File("app.old")));
  GenericTransparency t{0, 0};
  int rc = 0;
  gift::GenPtr g = gift::LoadMemory(qx::test::ReadFile(dir.File("app.gif")), &rc, &t);
  ASSERT_EQ(0, rc);
  ExpectIcon(g.get(), false);

  ASSERT_EQ(1, write(release[1], "x", 1));
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST(IcoToGif, FailuresTouchNothing) {
  qx::test::TempDir dir;
  EXPECT_EQ(13, ConvertICOToGIF(dir.File("missing.ico").c_str()));
  EXPECT_EQ(5, ConvertICOToGIF(nullptr));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("bad.ico"), "not an icon"));
  EXPECT_EQ(5, ConvertICOToGIF(dir.File("bad.ico").c_str()));
  struct stat st {};
  EXPECT_NE(0, stat(dir.File("bad.gif").c_str(), &st));

  // A name that would be cut at MAX_PATH: refused before any file is made.
  std::string deep = dir.path();
  while (deep.size() < 250) {
    deep += "/dddddddddddddddddddd";
    ASSERT_EQ(0, mkdir(deep.c_str(), 0700));
  }
  const std::string long_ico = deep + "/x.ico";
  ASSERT_TRUE(qx::test::WriteFile(long_ico, bmpt::IconFile({Icon()})));
  EXPECT_EQ(5, ConvertICOToGIF(long_ico.c_str()));
  EXPECT_NE(0, stat((deep + "/x.gif").c_str(), &st));

  // The previous GIF cannot be moved aside (a directory holds its ".old"
  // name): 2, and the previous GIF is left whole.
  ASSERT_TRUE(qx::test::WriteFile(dir.File("k.ico"), bmpt::IconFile({Icon()})));
  ASSERT_TRUE(qx::test::WriteFile(dir.File("k.gif"), "keep me"));
  ASSERT_EQ(0, mkdir(dir.File("k.old").c_str(), 0700));
  ASSERT_EQ(0, mkdir(dir.File("k.old/x").c_str(), 0700));
  EXPECT_EQ(2, ConvertICOToGIF(dir.File("k.ico").c_str()));
  EXPECT_EQ("keep me", qx::test::ReadFile(dir.File("k.gif")));
}

}  // namespace
