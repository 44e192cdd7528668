// tools/qxtool/demo_strings.cpp — the demo step for strings and conversions.
#include <qxcommon/strings.h>

#include "command.h"

namespace qxtool {
namespace {

// Takes one string class through trimming, searching, splitting, number formatting and conversion
// between UTF-8, UTF-16 and the ANSI code page. Results are printed for the reader; the return
// value reflects only the status codes of the trimming, number and UTF-8 decoding calls, not the
// text produced.
bool DemoStrings(DemoContext& ctx) {
  bool ok = true;
  CCString path("  C:\\data\\reports\\2026-q4.txt  ");
  ok &= path.TrimLeft() == 0 && path.TrimRight() == 0;
  fprintf(ctx.out, "   trimmed text: '%s' (%u characters)\n", static_cast<const char*>(path), path.Length());
  const long slash = path.RevFindChar('\\');
  // The trimmed path has 27 characters and its last backslash is at index 15, so 27 - 15 - 1 = 11
  // characters remain: 2026-q4.txt.
  CCString name = path.Right(path.Length() - static_cast<unsigned>(slash) - 1);
  fprintf(ctx.out, "   file name after the last backslash: '%s'\n", static_cast<const char*>(name));

  CCString list("alpha, beta,gamma");
  char* context = nullptr;
  fprintf(ctx.out, "   tokens of '%s':", static_cast<const char*>(list));
  CCString token = list.FindToken(", ", &context);
  CCString rest;
  while (token.Length() != 0) {
    fprintf(ctx.out, " [%s]", static_cast<const char*>(token));
    // The string rest stays empty throughout; the position in the list is carried by context, so
    // the same variable must be passed to every call. An empty token ends the loop.
    token = rest.FindToken(", ", &context);
  }
  fprintf(ctx.out, "\n");

  CCString number;
  ok &= number.LongToString(-255, 16) == 0;
  fprintf(ctx.out, "   -255 in base 16: '%s'; ", static_cast<const char*>(number));
  ok &= number.FloatToString(3.14f, 0) == 0;
  fprintf(ctx.out, "3.14 as text: '%s'\n", static_cast<const char*>(number));

  // Wide text is held as UTF-8; the coder goes both ways.
  const unsigned short* wide = qx::Wide(u"caf\u00e9 \u20ac5");
  CCString utf8(wide);
  fprintf(ctx.out, "   u\"caf\\u00e9 \\u20ac5\" as UTF-8: '%s' (%u bytes:", static_cast<const char*>(utf8),
          utf8.Length());
  // Seven characters take 10 bytes, since the accented e needs two and the euro sign three.
  // Without the cast, bytes above 7F could be sign-extended and print as FFFFFFC3.
  for (unsigned i = 0; i < utf8.Length(); ++i)
    fprintf(ctx.out, " %02X", static_cast<unsigned char>(utf8.GetCharAt(i)));
  fprintf(ctx.out, ")\n");
  // Room for the 7 units and the terminating zero that the count below relies on. The euro sign is
  // unit 5, after c, a, f, e-acute and the space.
  unsigned short back[16];
  ok &= xUTF8ToUnicode(back, utf8, 16, -1) == 0;
  unsigned n = 0;
  while (back[n] != 0) ++n;
  fprintf(ctx.out, "   and back to %u UTF-16 units; the euro sign is U+%04X\n", n, back[5]);

  char ansi[16];
  // This status stays out of ok: whether the conversion works depends on the locale, so a failure
  // is reported but does not fail the step.
  const int rc = xUnicodeToMBCS(ansi, wide, sizeof ansi, 0);
  if (rc == 0) {
    fprintf(ctx.out, "   in the ANSI code page of this locale ('?' for what it cannot hold):");
    for (const char* p = ansi; *p != '\0'; ++p) fprintf(ctx.out, " %02X", static_cast<unsigned char>(*p));
    fprintf(ctx.out, "\n");
  } else {
    fprintf(ctx.out, "   the ANSI code page of this locale cannot be used\n");
  }
  return ok;
}

const DemoRegistration reg{{20, "Strings and character sets", &DemoStrings}};

}  // namespace
}  // namespace qxtool
