// qxcommon/platform/eventlog.cpp — event sources on syslog or a file.
#include "platform/eventlog.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include "frame/bytebuf.h"
#include "frame/memory.h"
#include "threads/global_lock.h"

namespace qx::platform {
namespace {

// openlog keeps its ident by pointer and for the whole process, so each
// record's openlog/syslog/closelog runs under this lock with the source's
// own stable copy.
GlobalLock g_syslog_lock;

// What the opaque handle points to. The struct and its name are two separate qx::Malloc blocks,
// both owned by the handle until DeregisterEventSource.
struct Source {
  char* name;
};

// Control characters would split the record's line.
void AddClean(TextBuffer& b, const char* s) {
  for (; *s; ++s) {
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // compare below 0x20 and turn into '?'.
    const char c = static_cast<unsigned char>(*s) < 0x20 || *s == 0x7f ? '?' : *s;
    b.Add(&c, 1);
  }
}

const char* TypeWord(unsigned short type) {
  return type == 1 ? "error" : type == 2 ? "warning" : "information";
}

// A null or empty string still gets its separator, so "a", null, "b" gives "a", two spaces, "b".
void AddStrings(TextBuffer& b, unsigned short count, const char* const* strings) {
  for (unsigned short i = 0; i < count; ++i) {
    if (i > 0) b.Add(" ");
    AddClean(b, strings[i] != nullptr ? strings[i] : "");
  }
}

// Only an interrupted call is repeated. A short write counts as failure and is not continued,
// because a second write could land behind another process's record.
bool WriteOnce(int fd, const char* p, size_t n) {
  for (;;) {
    const ssize_t k = write(fd, p, n);
    if (k < 0 && errno == EINTR) continue;
    return k == static_cast<ssize_t>(n);
  }
}

}  // namespace

void* RegisterEventSource(const char* source) noexcept {
  if (source == nullptr) return nullptr;
  auto* s = static_cast<Source*>(qx::Malloc(sizeof(Source)));
  if (s == nullptr) return nullptr;
  const size_t n = strlen(source);
  s->name = static_cast<char*>(qx::Malloc(n + 1));
  if (s->name == nullptr) {
    qx::Free(s);
    return nullptr;
  }
  memcpy(s->name, source, n + 1);
  return s;
}

bool ReportEvent(void* handle, unsigned short type, uint32_t eventId, unsigned short count,
                 const char* const* strings) noexcept {
  if (handle == nullptr || (count > 0 && strings == nullptr)) return false;
  // TypeWord and the priority choice below treat whatever is not 1 or 2 as information, so other
  // values must be stopped here.
  if (type != 1 && type != 2 && type != 4) return false;
  const Source* s = static_cast<const Source*>(handle);
  char id[16];
  snprintf(id, sizeof id, "%u", static_cast<unsigned int>(eventId));

  const char* file = getenv("QXCOMMON_EVENTLOG_FILE");
  if (file != nullptr && *file != '\0') {
    char when[32] = "";
    const time_t now = time(nullptr);
    struct tm tm;
    // If the time cannot be converted, the field stays empty and the record starts with its tab.
    if (localtime_r(&now, &tm) != nullptr) strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    TextBuffer b;
    b.Add(when);
    b.Add("\t");
    AddClean(b, s->name);
    b.Add("\t");
    b.Add(TypeWord(type));
    b.Add("\t");
    b.Add(id);
    b.Add("\t");
    AddStrings(b, count, strings);
    b.Add("\n");
    // The appends above go unchecked; this one test covers them all, before the file is opened or
    // created.
    if (!b.ok()) return false;
    const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = WriteOnce(fd, b.c_str(), b.size());
    close(fd);
    return ok;
  }

  TextBuffer b;
  b.Add("event ");
  b.Add(id);
  b.Add(": ");
  AddStrings(b, count, strings);
  if (!b.ok()) return false;
  const int priority = type == 1 ? LOG_ERR : type == 2 ? LOG_WARNING : LOG_INFO;
  GlobalLockGuard guard(g_syslog_lock);
  openlog(s->name, LOG_PID, LOG_USER);
  // The text goes through "%s" so that a '%' in an insertion string is not read as a format.
  // syslog returns nothing, so the true below does not prove delivery.
  syslog(priority, "%s", b.c_str());
  closelog();
  return true;
}

// Takes no lock: the caller must make sure no ReportEvent is still using the handle, and must not
// use it again afterwards.
bool DeregisterEventSource(void* handle) noexcept {
  if (handle == nullptr) return false;
  auto* s = static_cast<Source*>(handle);
  qx::Free(s->name);
  qx::Free(s);
  return true;
}

}  // namespace qx::platform
