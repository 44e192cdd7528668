// tools/qxtool/demo_diagnostics.cpp — the demo step for traces.
#include <qxcommon/config.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>

#include <stdio.h>

#include "command.h"

namespace qxtool {
namespace {

bool DemoTrace(DemoContext& ctx) {
  // An earlier step may have taken the settings cache down with its own
  // clean-up; the traces read through it.
  if (IniCacheStartup() != 1) return false;
  CCPath file, log;
  xTraceInifileGet(file);
  xTraceLogfileGet(log);
  fprintf(ctx.out, "   trace settings: %s; trace log: %s\n", file.FullPath(), log.FullPath());
  if (xTracesGet() == 0) {
    fprintf(ctx.out, "   traces are switched off there ('qxtool trace on' switches them on)\n");
    return true;
  }
  // The category "demo" is switched on to standard output, then off; the
  // trace settings file keeps each choice ('qxtool trace category demo ...').
  xTraceCategorySet("demo", QX_TRACE_STDOUT);
  fflush(ctx.out);
  _qxlog("demo", __FILE__, __LINE__, "a trace line of category %s, %d%% formatted\n", "demo", 100);
  fprintf(ctx.out, "   (the line above came through category \"demo\" = %d, stdout)\n", xTraceCategoryGet("demo"));
  bool ok = xTraceCategoryGet("demo") == QX_TRACE_STDOUT;
  // Switched off, the same call writes nothing anywhere.
  xTraceCategorySet("demo", 0);
  fflush(ctx.out);
  _qxlog("demo", __FILE__, __LINE__, "a trace line of a category switched off\n");
  fflush(stdout);
  fprintf(ctx.out, "   category \"demo\" switched off (= %d): the same call wrote no line\n", xTraceCategoryGet("demo"));
  ok &= xTraceCategoryGet("demo") == 0;
  return ok;
}

const DemoRegistration reg{{57, "Trace lines routed by the trace settings file", &DemoTrace}};

}  // namespace
}  // namespace qxtool
