// qxcommon/platform/eventlog.h — event sources (RegisterEventSourceA,
// ReportEventA, DeregisterEventSource).
//
// Records go to syslog, with the source as identity and the type as
// priority (1 error, 2 warning, 4 information), message "event ID: STRINGS".
// When $QXCOMMON_EVENTLOG_FILE is set, each record is instead appended to
// that file as one line,
//
//   YYYY-MM-DD hh:mm:ss<TAB>SOURCE<TAB>TYPE<TAB>ID<TAB>STRINGS<LF>
//
// (local time; TYPE "error", "warning" or "information"), written with a
// single write(2) on an O_APPEND descriptor before ReportEvent returns, so
// a process that ends with _exit right after loses nothing and records of
// several processes never interleave. In both forms the insertion strings
// are joined with one space, the id is its low 32 bits in decimal, and
// every control character of the source and the strings becomes '?', so a
// record is always exactly one line.
#pragma once

#include <stdint.h>

namespace qx::platform {

/// Opens a source named `source` (copied); null when `source` is null or
/// memory is short.
void* RegisterEventSource(const char* source) noexcept;

/// Writes one record through `handle`: `count` strings from `strings` (a null
/// entry is written as ""). False for a null handle, a null `strings` with a
/// count, a type other than 1, 2, 4, or a failed write.
bool ReportEvent(void* handle, unsigned short type, uint32_t eventId, unsigned short count,
                 const char* const* strings) noexcept;

/// Closes a source; false for null.
bool DeregisterEventSource(void* handle) noexcept;

}  // namespace qx::platform
