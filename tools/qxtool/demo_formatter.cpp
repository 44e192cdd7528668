// tools/qxtool/demo_formatter.cpp — the demo step for the printf engine and
// the runtime wrappers.
#include <errno.h>
#include <qxcommon/strings.h>
#include <qxcommon/system.h>
#include <string.h>
#include <time.h>

#include "command.h"

namespace qxtool {
namespace {

// Shows counted formatting into a growing string, bounded formatting into a fixed buffer, and the
// wrappers for time, tokens, error texts and library loading. The formatting results and the time
// calls decide success; tokens, the error text and the missing library are only printed.
bool DemoFormatter(DemoContext& ctx) {
  bool ok = true;
  CCString line;
  // The first argument counts the values after the format, five here; the result reads
  // "demo.cpp:42 [INFO    ] 0000BEEF 2.718".
  ok &= line.FormatNVARGS(5, "%s:%d [%-8s] %08X %.3f", "demo.cpp", 42, "INFO", 0xBEEFu, 2.71828) == 0;
  fprintf(ctx.out, "   a trace line: '%s'\n", static_cast<const char*>(line));
  ok &= line.FormatNVARGS(1, "%ld bytes", 5000000000L) == 0;
  fprintf(ctx.out, "   a 64-bit long: '%s'\n", static_cast<const char*>(line));
  fprintf(ctx.out, "   the wrong argument count is refused: %d, the text stays '%s'\n",
          line.FormatNVARGS(2, "%d", 7), static_cast<const char*>(line));

  // Room for four characters and the terminator: "1234" just fits, while "12345" would need six
  // bytes.
  char buf[5];
  const int small = sprintfn(buf, sizeof buf, "%d", 12345);
  const int fits = sprintfn(buf, sizeof buf, "%d", 1234);
  fprintf(ctx.out, "   sprintfn into 5 bytes: 12345 gives %d (nothing written), 1234 gives %d ('%s')\n", small, fits,
          buf);
  ok &= small == -1 && fits == 4;

  const time_t now = time(nullptr);
  struct tm local;
  char when[32];
  if (xLocaltime(&now, &local) != nullptr && xAsctime(&local, when, sizeof when) != nullptr) {
    // The text ends in a line feed, which is cut here; without one, strcspn gives the terminator's
    // index and the write changes nothing.
    when[strcspn(when, "\n")] = '\0';
    fprintf(ctx.out, "   local time, copied into the caller's buffer: %s\n", when);
  } else {
    ok = false;
  }
  char text[] = "alpha, beta;gamma";
  char* context = nullptr;
  // Printed before the loop because tokenising writes terminators into the text.
  fprintf(ctx.out, "   tokens of '%s':", text);
  for (char* t = xStrtok(text, ",; ", &context); t != nullptr; t = xStrtok(nullptr, ",; ", &context))
    fprintf(ctx.out, " [%s]", t);
  fprintf(ctx.out, "\n");
  char err[80];
  if (xStrerror(ENOENT, err, sizeof err) != nullptr) fprintf(ctx.out, "   error %d reads '%s'\n", ENOENT, err);
  fprintf(ctx.out, "   loading a library that is not there gives %s\n",
          xLoadLibrary("qx_demo_missing") == nullptr ? "null" : "a handle (unexpected)");
  return ok;
}

const DemoRegistration reg{{30, "Formatter and runtime wrappers", &DemoFormatter}};

}  // namespace
}  // namespace qxtool
