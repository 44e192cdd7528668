// tools/qxtool/demo_files.cpp — the demo step for paths, sharing and locks.
#include <qxcommon/files.h>

#include "command.h"

namespace qxtool {
namespace {

// Builds a directory under the demo's own, then shows in turn a sharing mode that keeps writers
// out, a log that rolls over at a size limit, and a process lock. Each part returns false at the
// first unexpected result, after giving back the files or locks it holds.
bool DemoFiles(DemoContext& ctx) {
  CCPath dir(ctx.dir.c_str());
  dir.Append("files\\logs");
  if (!dir.MakeDirectories()) return false;
  fprintf(ctx.out, "   made %s (drive '%s', base name '%s')\n", dir.FullPath(), dir.Drive(), dir.Basename());

  CCPath log(dir);
  log.Append("app.log");
  FILE* writer = qxfsopen(log, "w", QX_SH_DENYWR, 0);
  if (writer == nullptr) return false;
  fputs("a line for the log\n", writer);
  // This open denies nothing itself; the refusal comes from the mode the first writer holds.
  FILE* second = qxfsopen(log, "a", QX_SH_DENYNO, 250);
  fprintf(ctx.out, "   %s is open denying writers: a second writer %s after 250 ms\n", log.Basename(),
          second == nullptr ? "was refused" : "got in (unexpected)");
  if (second != nullptr) {
    fclose(second);
    fclose(writer);
    return false;
  }
  FILE* reader = qxfsopen(log, "r", QX_SH_DENYNO, 0);
  const bool read_ok = reader != nullptr;
  fprintf(ctx.out, "   a reader %s\n", read_ok ? "may still read it" : "was refused (unexpected)");
  if (reader != nullptr) fclose(reader);
  // The writer must be closed before the rolling open below, which also opens for writing and
  // would meet its sharing mode.
  fclose(writer);
  if (!read_ok) return false;

  // The line written above is 19 bytes long, past the limit of 10.
  FILE* rolled = FOpenRolling(log, "a", 10);
  if (rolled == nullptr) return false;
  fclose(rolled);
  CCPath old(log);
  old.AppendExtension(".old");
  fprintf(ctx.out, "   opened with a limit of 10 bytes, it rolled over to %s\n", old.Basename());

  CCPath name(dir);
  name.Append("settings.ini");
  if (EnterProcessCriticalSection(name, 0) != 1) return false;
  const int again = EnterProcessCriticalSection(name, 0);
  fprintf(ctx.out, "   holding the process lock on %s; entering it again %s\n", name.Basename(),
          again == 0 ? "waits like any other caller" : "succeeded (unexpected)");
  LeaveProcessCriticalSection(name);
  // A second successful entry would need a second leave, so the lock is released once for each
  // entry.
  if (again != 0) {
    LeaveProcessCriticalSection(name);
    return false;
  }
  return true;
}

const DemoRegistration reg{{55, "Files: paths, sharing modes, rolling logs and process locks", &DemoFiles}};

}  // namespace
}  // namespace qxtool
