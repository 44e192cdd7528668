// qxcommon/diagnostics/eventlog.cpp — the process's event source, its
// level, and the service log.
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>
#include <qxcommon/strings.h>
#include <qxcommon/system.h>

#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "diagnostics/trace_state.h"
#include "platform/eventlog.h"
#include "platform/registry.h"

namespace {

// One recursive lock over every function here: a ServiceLog's
// open-write-close is one unit, and no call reports through a source
// another thread is closing.
qx::GlobalLock g_event_lock;
void* g_source = nullptr;           // under g_event_lock
unsigned short g_level = 1;         // under g_event_lock

struct Service {
  CCString source, text, messageFile, categoryFile;
};
qx::diag::Immortal<Service> g_service;  // under g_event_lock

const char kEventLogKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog";

bool ValidType(unsigned short type) {
  return type == EVENTLOG_ERROR_TYPE || type == EVENTLOG_WARNING_TYPE ||
         type == EVENTLOG_INFORMATION_TYPE;
}

bool Given(const char* s) { return s != nullptr && *s != '\0'; }

// Writes the source's registry entry and opens a handle of its own for it;
// null when an argument is refused or the registry cannot be written.
void* RegisterAndOpen(const char* source, const char* logName, const char* messageFile,
                      const char* catFile) {
  if (!Given(source) || !Given(logName) || !Given(messageFile) || !Given(catFile)) return nullptr;
  if (strcasecmp(logName, "Application") != 0 && strcasecmp(logName, "Security") != 0 &&
      strcasecmp(logName, "System") != 0) {
    return nullptr;
  }
  CCString key;
  if (key.FormatNVARGS(3, "%s\\%s\\%s", kEventLogKey, logName, source) != 0) return nullptr;
  void* hkey = qx::platform::RegistryCreateKey(key);
  if (hkey == nullptr) return nullptr;
  const uint32_t types = 7;
  const bool ok = qx::platform::RegistrySetValue(hkey, "TypesSupported", REG_DWORD, &types, 4) &&
                  qx::platform::RegistrySetValue(hkey, "EventMessageFile", REG_SZ, messageFile,
                                                 static_cast<uint32_t>(strlen(messageFile) + 1));
  qx::platform::RegistryCloseKey(hkey);
  if (!ok) return nullptr;
  return qx::platform::RegisterEventSource(source);
}

// Reports through a handle of the service's own, leaving the process's
// source and level as they were.
void ServiceReport(unsigned short type, unsigned long eventId, unsigned short count,
                   const char** strings) {
  qx::GlobalLockGuard guard(g_event_lock);
  Service& s = g_service.Get();
  void* h = RegisterAndOpen(s.source, "System", s.messageFile, s.categoryFile);
  if (h == nullptr) return;
  qx::platform::ReportEvent(h, type, static_cast<uint32_t>(eventId), count, strings);
  qx::platform::DeregisterEventSource(h);
}

}  // namespace

QX_BEGIN_EXTERN_C

int EventLogOpen(const char* source, const char* logName, const char* messageFile,
                 const char* catFile) {
  qx::GlobalLockGuard guard(g_event_lock);
  if (!Given(source) || !Given(logName) || !Given(messageFile) || !Given(catFile)) return 0;
  if (g_source != nullptr) return 0;
  g_source = RegisterAndOpen(source, logName, messageFile, catFile);
  return g_source != nullptr ? 1 : 0;
}

int EventLogAddMessage(unsigned short type, unsigned long eventId, unsigned short count,
                       const char** strings) {
  if (!ValidType(type)) return 0;
  qx::GlobalLockGuard guard(g_event_lock);
  // Level 1 passes everything, as level 4 does: hosts rely on the default
  // letting every event through.
  if (g_level == EVENTLOG_WARNING_TYPE && type == EVENTLOG_INFORMATION_TYPE) return 1;
  if (g_source == nullptr) return 0;
  if (count > 0 && strings == nullptr) return 0;
  return qx::platform::ReportEvent(g_source, type, static_cast<uint32_t>(eventId), count, strings) ? 1
                                                                                                   : 0;
}

void EventLogClose(void) {
  qx::GlobalLockGuard guard(g_event_lock);
  if (g_source == nullptr) return;
  qx::platform::DeregisterEventSource(g_source);
  g_source = nullptr;
}

int EventLogSetLevel(unsigned short level) {
  if (!ValidType(level)) return 0;
  qx::GlobalLockGuard guard(g_event_lock);
  g_level = level;
  return 1;
}

void ServiceLogRegister(int, char** argv, const char* source, const char* text) {
  qx::GlobalLockGuard guard(g_event_lock);
  Service& s = g_service.Get();
  s.source.Copy(source != nullptr ? source : "");
  s.text.Copy(text != nullptr ? text : "");
  CCPath program(argv != nullptr ? argv[0] : nullptr);
  CCString dir;
  xGetModuleDirectory(nullptr, dir);
  xMergePath(dir, program.Filename());
  s.messageFile.Copy(dir);
  s.messageFile.Concat(".exe");
  s.categoryFile.Copy(dir);
  s.categoryFile.Concat(".cat");
  if (void* h = RegisterAndOpen(s.source, "System", s.messageFile, s.categoryFile)) {
    qx::platform::DeregisterEventSource(h);
  }
}

void ServiceLog(unsigned short type, unsigned long eventId) {
  if (!ValidType(type)) return;
  ServiceReport(type, eventId, 0, nullptr);
}

void ServiceLog1(unsigned short type, unsigned long eventId, const char* text) {
  if (!ValidType(type) || text == nullptr) return;
  ServiceReport(type, eventId, 1, &text);
}

void ServiceLogExit(unsigned long eventId) {
  ServiceLog(EVENTLOG_ERROR_TYPE, eventId);
  ServiceKill();
}

void ServiceKill(void) { _exit(-1); }

QX_END_EXTERN_C
