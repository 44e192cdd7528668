// tools/qxtool/demo_buffers.cpp — the demo step for the character-buffer
// functions.
#include <qxcommon/codecs.h>

#include <string.h>

#include "command.h"

namespace qxtool {
namespace {

// Shows the buffer functions on small fixed inputs and prints each result. Only the bounded join
// and the hex round trip decide whether the step succeeds; trimming, name matching and number
// reading are just printed.
bool DemoBuffers(DemoContext& ctx) {
  bool ok = true;

  char small[8] = "qx";
  // The size is that of the whole buffer: 8 bytes hold 7 characters and the terminator, so "qx"
  // gains only "commo".
  StrCatIntoBuf(small, "common-library", sizeof small);
  fprintf(ctx.out, "   \"qx\" + \"common-library\" in an 8-byte buffer: \"%s\"\n", small);
  ok = ok && strcmp(small, "qxcommo") == 0;

  char line[] = "  name = value \t\r\n";
  fprintf(ctx.out, "   a settings line without its blanks and line end: \"%s\"\n", Stripcr(Nonwhite(line)));

  const unsigned char bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  // Two digits for each byte and a terminator: 2 * 4 + 1 = 9.
  char hex[2 * sizeof bytes + 1];
  Asciify(hex, bytes, sizeof bytes);
  unsigned char back[sizeof bytes] = {};
  const bool round = Binify(back, hex, strlen(hex)) != nullptr && memcmp(back, bytes, sizeof bytes) == 0;
  fprintf(ctx.out, "   4 bytes as text: %s, and back: %s\n", hex, round ? "the same bytes" : "DIFFERENT");
  ok = ok && round;

  const char* names[] = {"readme.txt", "NOTES.TXT", "main.cpp"};
  fprintf(ctx.out, "   names matching *.txt (any case):");
  for (const char* n : names) {
    if (wcmatchstrings("*.txt", n, 0) != 0) fprintf(ctx.out, " %s", n);
  }
  fprintf(ctx.out, "\n");

  // The last number is above 2147483647, the largest 32-bit signed value.
  const char* numbers[] = {"-42", "0x1F", "99999999999"};
  fprintf(ctx.out, "   numbers read as 32-bit values:");
  for (size_t i = 0; i < 3; ++i) fprintf(ctx.out, "%s %s -> %d", i == 0 ? "" : ",", numbers[i], Safe_atoi(numbers[i]));
  fprintf(ctx.out, "\n");
  return ok;
}

const DemoRegistration reg{{15, "Character buffers", &DemoBuffers}};

}  // namespace
}  // namespace qxtool
