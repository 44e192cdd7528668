// qxcommon/diagnostics/trace_settings.cpp — the trace settings file: its
// place, the switches, the categories and the log path.
#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include <string.h>
#include <strings.h>

#include <atomic>

#include "diagnostics/trace_state.h"

namespace {

const char kSettings[] = "Trace Settings";
const char kCategories[] = "Trace Categories";
const char kMissing[] = "__invalid_value__";

qx::GlobalLock g_settings_lock;
qx::GlobalLock g_log_lock;
// The two paths live in fixed storage: nothing to build before use, nothing
// freed at exit, nothing held on the heap for the life of the process. A
// path that does not fit is not stored (the settings path is then decided
// again, the log path is empty and the log output is skipped).
constexpr size_t kPathCap = 4096;
char g_settings_path[kPathCap];  // under g_settings_lock until decided
std::atomic<bool> g_settings_decided{false};
char g_log_path[kPathCap];  // under g_log_lock

void StoreLogPath(const char* path) {
  const size_t n = path != nullptr ? strlen(path) : 0;
  if (n >= kPathCap) {
    g_log_path[0] = '\0';
    return;
  }
  memcpy(g_log_path, n > 0 ? path : "", n);
  g_log_path[n] = '\0';
}

std::atomic<int> g_traces{0};
std::atomic<int> g_asserts{0};
std::atomic<int> g_syntax{0};

struct Kind {
  const char* name;
  int bit;
};
// The order in which a category's kinds are written.
const Kind kKinds[] = {{"log", QX_TRACE_LOG},
                       {"stdout", QX_TRACE_STDOUT},
                       {"popup", QX_TRACE_POPUP},
                       {"debugger", QX_TRACE_DEBUGGER},
                       {"syslog", QX_TRACE_SYSLOG}};

// "C:\NAME" when that is a regular file, else NAME in the executable's
// directory.
void DefaultPlace(CCPath& path, const char* name) {
  CCPath root("C:");
  root.Append(name);
  if (root.IsFile()) {
    path = root;
    return;
  }
  CCPath dir;
  dir.ModuleDirectory(nullptr);
  dir.Append(name);
  path = dir;
}

int ReadSwitch(const char* key, std::atomic<int>& sw) {
  // Starts empty: with the cache absent the read leaves it so, and the
  // switch reads as off rather than as the default "on".
  CCString v;
  xGetPrivateProfileCCString(kSettings, key, "on", v, qx::diag::SettingsPath());
  const int on = strcasecmp(v, "on") == 0 || strcasecmp(v, "true") == 0 || strcmp(v, "1") == 0;
  sw.store(on, std::memory_order_relaxed);
  return on;
}

void WriteSwitch(const char* key, std::atomic<int>& sw, int on) {
  sw.store(on != 0, std::memory_order_relaxed);
  xWritePrivateProfileString(kSettings, key, on != 0 ? "on" : "off", qx::diag::SettingsPath());
}

}  // namespace

namespace qx::diag {

GlobalLock& LogLock() noexcept { return g_log_lock; }

const char* SettingsPath() noexcept {
  if (!g_settings_decided.load(std::memory_order_acquire)) {
    GlobalLockGuard guard(g_settings_lock);
    if (!g_settings_decided.load(std::memory_order_relaxed)) {
      CCPath p;
      DefaultPlace(p, "qxtrace.ini");
      // A path lost to a memory shortage is decided again next time.
      if (p.Length() > 0 && p.Length() < kPathCap) {
        memcpy(g_settings_path, p.FullPath(), p.Length() + 1);
        g_settings_decided.store(true, std::memory_order_release);
      } else {
        return "";
      }
    }
  }
  return g_settings_path;
}

const char* LogPathLocked() noexcept { return g_log_path; }

}  // namespace qx::diag

QX_BEGIN_EXTERN_C

int xTraceCategoryGet(const char* category) {
  if (category == nullptr) return 0;
  // The list is left as it was only while the cache is absent; a piece of
  // a value never is ";", which separates them.
  CCDelimitedStringList kinds;
  const bool marked = kinds.AddTail(";") == CBR_SUCCESS;
  xGetPrivateProfileStringList(kCategories, category, kMissing, kinds, qx::diag::SettingsPath());
  if (marked && kinds.Size() == 1 && strcmp(kinds.Get(0), ";") == 0) return 0;
  // Nothing read (memory ran out on the way) is a file that cannot be read:
  // "log", as for every category then, rather than no output at all.
  if (kinds.Size() == 0 || !kinds.isValidState()) return QX_TRACE_LOG;
  int outputs = 0;
  for (int i = 0; i < kinds.Size(); ++i) {
    const char* k = kinds.Get(i);
    if (k == nullptr) continue;
    if (strcasecmp(k, kMissing) == 0 || strcasecmp(k, "on") == 0) {
      xTraceCategorySet(category, QX_TRACE_LOG);
      return QX_TRACE_LOG;
    }
    for (const Kind& kind : kKinds) {
      if (strcasecmp(k, kind.name) == 0) outputs |= kind.bit;
    }
  }
  return outputs;
}

void xTraceCategorySet(const char* category, int outputs) {
  if (category == nullptr) return;
  char text[64] = "";
  for (const Kind& kind : kKinds) {
    if ((outputs & kind.bit) == 0) continue;
    if (text[0] != '\0') strcat(text, ";");
    strcat(text, kind.name);
  }
  xWritePrivateProfileString(kCategories, category, text, qx::diag::SettingsPath());
}

int xTracesGet(void) { return ReadSwitch("tracesEnabled", g_traces); }
int xAssertsGet(void) { return ReadSwitch("assertsEnabled", g_asserts); }
int xSyntaxGet(void) { return ReadSwitch("syntaxEnabled", g_syntax); }
void xTracesSet(int on) { WriteSwitch("tracesEnabled", g_traces, on); }
void xAssertsSet(int on) { WriteSwitch("assertsEnabled", g_asserts, on); }
void xSyntaxSet(int on) { WriteSwitch("syntaxEnabled", g_syntax, on); }

int xTraceLogfileSet(const char* path) {
  // The settings write first, outside the log lock: the cache's lock and
  // the log lock are never held together.
  const int written = xWritePrivateProfileString(kSettings, "traceLogfile", path, qx::diag::SettingsPath());
  CCPath normal(path);
  qx::GlobalLockGuard guard(g_log_lock);
  StoreLogPath(normal.FullPath());
  return written;
}

int trace_startup(void) {
  qx::diag::SettingsPath();
  xAssertsSet(xAssertsGet());
  xSyntaxSet(xSyntaxGet());
  xTracesSet(xTracesGet());
  CCPath log;
  xTraceLogfileGet(log);
  return xTraceLogfileSet(log);
}

void trace_cleanup(void) {
  g_asserts.store(0, std::memory_order_relaxed);
  g_syntax.store(0, std::memory_order_relaxed);
  g_traces.store(0, std::memory_order_relaxed);
}

QX_END_EXTERN_C

namespace qx::diag {
bool TracesOn() noexcept { return g_traces.load(std::memory_order_relaxed) != 0; }
bool AssertsOn() noexcept { return g_asserts.load(std::memory_order_relaxed) != 0; }
}  // namespace qx::diag

CCPath& xTraceLogfileGet(CCPath& path) {
  CCString v;
  xGetPrivateProfileCCString(kSettings, "traceLogfile", kMissing, v, qx::diag::SettingsPath());
  if (strcasecmp(v, kMissing) == 0) {
    DefaultPlace(path, "qxtrace.log");
  } else {
    path = v;
  }
  qx::GlobalLockGuard guard(g_log_lock);
  StoreLogPath(path.FullPath());
  return path;
}

CCPath& xTraceInifileGet(CCPath& path) {
  path = qx::diag::SettingsPath();
  return path;
}
