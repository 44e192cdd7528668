// tools/qxtool/demo_locale.cpp — the demo step for language tags, message
// files and environment blocks.
#include <qxcommon/config.h>
#include <qxcommon/locale.h>
#include <qxcommon/strings.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

// Writes a small message file into the demo directory, then formats texts, dates, comparisons and
// environment lookups and prints each result. Only the first message's length and the two
// environment values decide the return value; dates and collation depend on the installed locales
// and are just shown. Startup is paired with the cleanup before the last return, so a new early
// return in between would have to clean up as well.
bool DemoLocale(DemoContext& ctx) {
  if (Qxcommon_startup() != 1) return false;
  bool ok = true;

  const std::string file = ctx.dir + "/messages.ini";
  if (FILE* f = fopen(file.c_str(), "wb")) {
    fputs("[errors]\r\nnotfound=File %1 not found in %2 (%1)\r\ncopied=Copied %s to %s, 100\\%\r\n", f);
    fclose(f);
  }
  CCString text;
  xGetFormatedMessageStringChecked(text, "errors", "notfound", "?", file.c_str(), "a.txt", "C:\\dir");
  fprintf(ctx.out, "   message:   %s\n", static_cast<const char*>(text));
  ok = ok && text.Length() > 0;
  xGetFormatedMessageStringChecked(text, "errors", "copied", "?", file.c_str(), "x", "y");
  fprintf(ctx.out, "   message:   %s\n", static_cast<const char*>(text));
  xGetFormatedMessageStringChecked(text, "errors", "copied", "?", file.c_str(), "x");
  fprintf(ctx.out, "   too few arguments give an empty text: \"%s\"\n", static_cast<const char*>(text));

  // Each tag runs under its locale when it is installed, else the default.
  for (const char* tag : {"en-us", "de", "fr", "ja"}) {
    char out[128];
    FormatTamoDate(tag, out, sizeof out, "20031224", "%A %d %B %Y");
    fprintf(ctx.out, "   %-6s 20031224 -> %s\n", tag, out);
  }
  char bad[16];
  // Month 13 makes the date invalid; its eight digits and the terminator fit the 16 bytes.
  FormatTamoDate("de", bad, sizeof bad, "20031301", "%A");
  fprintf(ctx.out, "   an invalid date is copied: %s\n", bad);
  // The two escaped bytes are a-umlaut in UTF-8. The result is folded to -1 or 1, so equality
  // would print 1.
  fprintf(ctx.out, "   \"\xC3\xA4\" against \"z\": de %d, sv %d\n",
          locale_strcoll("de", "\xC3\xA4", "z") < 0 ? -1 : 1,
          locale_strcoll("sv", "\xC3\xA4", "z") < 0 ? -1 : 1);

  char e1[] = "PATH=a", e2[] = "PATH=b";
  // The null pointer ends the block.
  char* env[] = {e1, e2, nullptr};
  char first[8], last[8];
  GetEnvironmentString("PATH", "", first, sizeof first, env);
  GetEnvironmentString2("PATH", "", last, sizeof last, env);
  fprintf(ctx.out, "   block PATH=a, PATH=b: first %s, last %s\n", first, last);
  ok = ok && first[0] == 'a' && last[0] == 'b';

  Qxcommon_cleanup();
  return ok;
}

// Its constructor adds the step to the demo table before main runs; 70 sets its place there.
const DemoRegistration reg{{70, "Locales, messages and environment", &DemoLocale}};

}  // namespace
}  // namespace qxtool
