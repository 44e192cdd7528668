// qxcommon/include/qxcommon/diagnostics.h — traces, assertion reports, the
// event log and the service log.
//
// Trace settings. Whether a trace line or an assertion report is made, and
// where it goes, is read from the trace settings file qxtrace.ini through
// the settings cache (<qxcommon/config.h>), so an operator can change a
// category's outputs while the host runs. The file's place is decided once
// per process: "C:\qxtrace.ini" when that is a regular file (drive C: is
// $QXCOMMON_DRIVE_C, else "/"), otherwise qxtrace.ini in the executable's
// directory. Its two sections:
//
//   [Trace Settings]   assertsEnabled, syntaxEnabled, tracesEnabled: "on",
//                      "true" or "1" (case ignored) is on, anything else
//                      off, a missing key on; traceLogfile: the log's path
//   [Trace Categories] one key per category, its value the output kinds
//                      joined by ';': "stdout" 1, "log" 2, "popup" 4,
//                      "debugger" 8, "syslog" 16 (unknown kinds add nothing)
//
// A fresh system gets every switch on and every category asked for "log",
// and the log file has no size limit: operators prune it themselves.
//
// Thread safety: every function here may be called from any thread. The
// switches are atomic; the settings path never changes once decided; the
// log path is read and written under the log lock. Traces and assertion
// reports are written under one process-wide log lock, so lines of
// different threads never interleave; the category lookup happens before
// that lock is taken, so the log lock and the settings cache's lock are
// never held together. The message boxes are shown while the log lock is
// held: a box handler (xSetMessageBoxHandler) that waits for another thread
// which traces deadlocks.
//
// The event log functions share one recursive lock; a ServiceLog call's
// open, write and close happen under it as one unit.
#pragma once

#include <qxcommon/frame.h>
#include <qxcommon/platform_types.h>

// --- Output kinds of a trace category --------------------------------------------

#define QX_TRACE_STDOUT 1
#define QX_TRACE_LOG 2
#define QX_TRACE_POPUP 4
#define QX_TRACE_DEBUGGER 8
#define QX_TRACE_SYSLOG 16

QX_BEGIN_EXTERN_C

// --- Trace settings ------------------------------------------------------------

/// The output bits of `category`: its value in "Trace Categories" read as a
/// list of kinds. A missing category, or one whose list holds "on" (case
/// ignored), is written back as "log" and gives 2. 0 for a null category
/// (nothing is read or written), and 0 while the settings cache is absent
/// (before start-up, after clean-up). While the file cannot be read every
/// category gives 2.
QX_API int xTraceCategoryGet(const char* category);

/// Writes the kinds whose bits are set in `outputs`, in the order log,
/// stdout, popup, debugger, syslog, joined by ';' (empty for none; other
/// bits dropped). A null category writes nothing. A category the file cannot
/// hold (one with '=', CR or LF, or blanks at its ends) is refused by the
/// cache, so it reads as missing and gives 2 each time.
QX_API void xTraceCategorySet(const char* category, int outputs);

/// Reads the switch from the file (missing or unreadable: on), stores it in
/// memory and returns it (1 on, 0 off). 0 while the cache is absent.
QX_API int xTracesGet(void);
QX_API int xAssertsGet(void);
QX_API int xSyntaxGet(void);

/// Stores `on` (non-zero: 1) in memory and writes "on" or "off". The switch
/// takes effect even when the file cannot be written. The syntax switch is
/// kept for hosts; nothing in the library consults it.
QX_API void xTracesSet(int on);
QX_API void xAssertsSet(int on);
QX_API void xSyntaxSet(int on);

/// Makes `path` (Windows form; null: empty) the trace log's path and writes
/// it as "traceLogfile" (null deletes the key, so the next
/// xTraceLogfileGet decides the default again). 1 when written, 0 failed;
/// the path takes effect in memory either way.
QX_API int xTraceLogfileSet(const char* path);

/// Start-up of the trace settings: decides the settings file, reads each
/// switch and writes it back in its normal form, decides the log path and
/// writes it. The result of that last write. The settings cache must exist
/// (IniCacheStartup). A file that already holds the normal forms is not
/// rewritten; on a fresh system the file is created next to the executable.
QX_API int trace_startup(void);

/// Sets the three switches to 0: traces and assertion reports stop.
QX_API void trace_cleanup(void);

// --- Trace lines and assertion reports ------------------------------------------

/// Writes one trace line when traces are on and `category` has outputs:
///   "(%12s:%-4d)[%-8s] " with the base name of `file` (cut to its first 12
///   characters; null: empty), `line` and `category`, then `format`
///   formatted with the arguments; the whole is cut at 0x10000 characters.
/// No line end is added. A '%' in the file name or category is text, never
/// a conversion. A null format writes nothing; a conversion the formatter
/// refuses ends the text where it stands.
/// The outputs, in order: "log" appends to the trace log file (opened and
/// closed for each line, so the line is on the disk when this returns);
/// "stdout" writes and flushes standard output; "debugger" the debugger
/// channel; "popup" a box captioned "Trace Message" (its answer unused).
/// "syslog" writes nothing. When the log file cannot be opened only the log
/// output is lost; the others are still made.
/// errno is the same after the call as before.
QX_API void _qxlog(const char* category, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/// Reports a failed assertion in category "assert", unless the asserts
/// switch is off, `*ignore` is non-zero, or a report of this site is in
/// progress on any thread (`*busy`, set for the report's duration). The line
/// is "(%12s:%-4d)[%-8s] %s failed assertion (%s)\r\n" with the base name,
/// `line`, "assert", `expression` (null: "(null)") and TraceCurrTime. With
/// "popup", the box "Assertion Failed" offers Yes (continue; a second box
/// asks whether to ignore this site from now on, and Yes sets `*ignore`),
/// No (the process ends with exit(1), after the log lock is left) and
/// Cancel (the default: the call returns and the program continues; no
/// break into a debugger is made). The fourth and fifth arguments are not
/// read. `ignore` and `busy` must be valid; they are accessed atomically.
/// errno is the same after the call as before.
QX_API void _qxassert(const char* expression, const char* file, int line, int, int, int* ignore,
                      int* busy);

/// The local time as 'Www Mmm dd hh:mm:ss' in `buffer`; returns `buffer`
/// (null for a null buffer). With `size` below 26, or a time that cannot be
/// written, `buffer` holds the empty text (when size >= 1); nothing is
/// written at or past `size`.
QX_API char* TraceCurrTime(char* buffer, int size);

/// Installs a process-wide message-box handler (null: the built-in one,
/// which writes the box to standard error and answers the default button;
/// $QXCOMMON_MESSAGEBOX = yes|no|cancel|ok answers every box). The handler
/// gets the text, caption and style and returns IDOK, IDCANCEL, IDYES or
/// IDNO. Returns the previous handler.
typedef int (*QxMessageBoxHandler)(const char* text, const char* caption, unsigned int style);
QX_API QxMessageBoxHandler xSetMessageBoxHandler(QxMessageBoxHandler handler);

// --- Event log ---------------------------------------------------------------------

/// Registers `source` in log `logName` ("Application", "Security" or
/// "System", case ignored) under
/// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\EventLog\LOG\SOURCE
/// ("TypesSupported" 7, "EventMessageFile" `messageFile`) and opens it as
/// the process's event source. 1 when open, else 0: any argument null or
/// empty (`catFile` is not otherwise used), another log name, a source
/// already open (it stays open), or a registry that cannot be written.
QX_API int EventLogOpen(const char* source, const char* logName, const char* messageFile,
                        const char* catFile);

/// Writes one record of `type` (1 error, 2 warning, 4 information) with
/// `count` insertion strings (a null entry is written as ""). 0 for another
/// type, a count with null `strings`, no open source, or a failed write; 1
/// when the level drops the message (level 2 passes only types 1 and 2;
/// levels 1 and 4 pass everything) or the record was written. The id's low
/// 32 bits are recorded.
QX_API int EventLogAddMessage(unsigned short type, unsigned long eventId, unsigned short count,
                              const char** strings);

/// Closes the process's event source, if open.
QX_API void EventLogClose(void);

/// Sets the level to 1, 2 or 4 (result 1); another value gives 0 and leaves
/// it. The level is 1 at load.
QX_API int EventLogSetLevel(unsigned short level);

/// Remembers `source` and `text` (null: empty) as the service's and
/// registers the source in the "System" log with the message file
/// "<executable's directory><name>.exe", name being argv[0]'s file name
/// without directory and extension (empty when argv or argv[0] is null).
/// `argc` is not read. The process's own event source is left as it was.
QX_API void ServiceLogRegister(int argc, char** argv, const char* source, const char* text);

/// Writes one event of `type` (1, 2, 4; others nothing) for the registered
/// service, through a source of its own that is opened and closed around
/// the message: the process's event source and the level are left as they
/// were, and the message always passes the level.
QX_API void ServiceLog(unsigned short type, unsigned long eventId);

/// As ServiceLog, with `text` as the only insertion string; nothing when
/// `text` is null.
QX_API void ServiceLog1(unsigned short type, unsigned long eventId, const char* text);

/// ServiceLog(1, eventId), then ServiceKill. The record is on its way to the
/// event log before the process ends.
QX_API void ServiceLogExit(unsigned long eventId) __attribute__((noreturn));

/// Ends the process at once with _exit(-1) (status 255): no exit handlers,
/// no stream flushes.
QX_API void ServiceKill(void) __attribute__((noreturn));

QX_END_EXTERN_C

#ifdef __cplusplus
class CCPath;
class CCString;

/// Decides the trace log path: "traceLogfile" when present (an empty value
/// gives an empty path), else "C:\qxtrace.log" when that is a regular file,
/// else qxtrace.log in the executable's directory. Stores it as the log
/// path and returns `path` holding it.
QX_API CCPath& xTraceLogfileGet(CCPath& path);

/// The trace settings path (decided once, at the first call of any trace
/// function), in `path`; returns `path`.
QX_API CCPath& xTraceInifileGet(CCPath& path);

/// TraceCurrTime made in a 260-byte buffer and assigned to `text`.
QX_API CCString& TraceCurrTime(CCString& text);
#endif  // __cplusplus
