// qxcommon/frame/startup.cpp — the counted start-up and clean-up of the
// library's global services, and the version.
//
// Each global service is one row of kServices: its start-up, its clean-up
// and the place of the clean-up in the stopping order, which is not the
// reverse of the starting order (traces stop first, while the settings cache
// they write through is still there). The start-ups run in row order: the
// settings cache first, because the trace settings and the locale file are
// read through it.
//
// A failed first start-up runs the whole clean-up and takes its count back.
// Leaving the count raised would make every later start-up report "ready"
// with services missing, and a plain retry would not help either, since a
// step may refuse to start over a half-started state.
#include "frame/startup.h"

#include <stddef.h>

#include <qxcommon/config.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/frame.h>
#include <qxcommon/locale.h>
#include <qxcommon/tunnels.h>

#include "threads/global_lock.h"

namespace {

struct Service {
  int (*startup)(void);  // 1 = started
  int (*cleanup)(void);  // tolerates a start-up that never ran or failed
  int stopOrder;         // clean-ups run from the lowest to the highest
};

// Stop order: trace settings 0, settings cache 1, message strings 2,
// locale table 3, message tunnels 4. The trace settings go between the
// settings cache and the locale table, through a start-up that always gives
// 1: a trace settings file that cannot be read is no reason to refuse start.
constexpr Service kServices[] = {
    {IniCacheStartup, IniCacheCleanup, 1},
    {[] { return (void)trace_startup(), 1; }, [] { return trace_cleanup(), 1; }, 0},  // result unused
    {LocaleStartup, LocaleCleanup, 3},
    {MessageStoreStartup, MessageStoreCleanup, 2},
    {TunnelStartup, TunnelCleanup, 4},
};
constexpr int kStopOrders = 5;

// Constant-initialised and never destroyed: a host's static initialiser or a
// thread still running at exit may reach it.
qx::GlobalLock g_startup_lock;
int32_t g_startup_count = 0;  // guarded by g_startup_lock

void CleanupAll() noexcept {
  for (int order = 0; order < kStopOrders; ++order)
    for (const Service& s : kServices)
      if (s.stopOrder == order) (void)s.cleanup();
}

}  // namespace

namespace qx::testing {

int StartupCount() noexcept {
  GlobalLockGuard guard(g_startup_lock);
  return g_startup_count;
}

}  // namespace qx::testing

QX_BEGIN_EXTERN_C

int Qxcommon_startup(void) {
  qx::GlobalLockGuard guard(g_startup_lock);
  ++g_startup_count;
  if (g_startup_count >= 2) return 1;
  for (const Service& s : kServices) {
    if (s.startup() == 0) {
      CleanupAll();
      --g_startup_count;
      return 0;
    }
  }
  return 1;
}

int Qxcommon_cleanup(void) {
  qx::GlobalLockGuard guard(g_startup_lock);
  if (g_startup_count < 1) return 1;
  --g_startup_count;
  if (g_startup_count > 0) return 1;
  CleanupAll();
  return 1;
}

HRESULT DllGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr) return E_INVALIDARG;
  info->dwMajorVersion = QX_VERSION_MAJOR;
  info->dwMinorVersion = QX_VERSION_MINOR;
  info->dwBuildNumber = QX_VERSION_BUILD;
  info->dwPlatformID = DLLVER_PLATFORM_NT;
  return S_OK;
}

QX_END_EXTERN_C
