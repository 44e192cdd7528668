// qxcommon/platform/platform.h — the platform layer.
//
// The library's interface was designed around Windows services; this layer
// gives each service the library calls a small POSIX implementation with the
// results the library relies on, and nothing more. The library calls the
// layer, never the operating system directly, for these services. Each
// service has a header of its own here, named after it; this header gathers
// them. Nothing in this folder is installed.
//
//   clock.h      wall time and the 32-bit millisecond tick count, with a
//                test seam that replaces both
//   codepage.h   the ANSI and numbered code pages (iconv) with the Windows
//                conversion results: '?' for what a page cannot hold, a
//                size query, failure when the output does not fit
//   paths.h      Windows-form paths turned into the system's form (backslashes,
//                drives through $QXCOMMON_DRIVE_X), and opening existing
//                files by such a path
//   sharing.h    Windows sharing modes (deny read / write / both / none)
//                between processes and between opens in one process, with
//                the sharing violation (32), on open-file-description locks
//   dynlib.h     dynamic libraries: dlopen/dlsym/dlclose, with the ".so"
//                suffix and the executable's directory searched first
//   threads.h    threads with exit codes and priorities, counting semaphores
//                with monotonic timed waits, recursive locks (also static
//                ones that are never destroyed), sleep, monotonic seconds
//   module.h     module file names (the executable, dlopen handles, the
//                library itself) in Windows form, with an executable seam
//   osversion.h  the operating system's version from uname, with a seam
//   locales.h    runtime locale objects by name (newlocale) and the
//                process locale set to the system default
//   msgbox.h     message boxes: a host's process-wide handler, else standard
//                error and the default button; $QXCOMMON_MESSAGEBOX answers
//   debugout.h   the debugger channel: $QXCOMMON_DEBUG_OUTPUT, else standard
//                error while a debugger is attached
//   eventlog.h   event sources on syslog, or one line per record (one write)
//                in $QXCOMMON_EVENTLOG_FILE; insertion strings joined by a
//                single space
//   registry.h   the machine registry as a file store under
//                $QXCOMMON_REGISTRY_DIR, every key path encoded into one file
//                name inside it, replaced atomically
//   process.h    child processes with posix_spawnp (no shell, no inherited
//                descriptors, no zombies) and popen pipes
//   logon.h      PAM logon and the per-thread identity switch
#pragma once

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/module.h"
#include "platform/locales.h"
#include "platform/osversion.h"
#include "platform/paths.h"
#include "platform/sharing.h"
#include "platform/dynlib.h"
#include "platform/threads.h"
#include "platform/msgbox.h"
#include "platform/debugout.h"
#include "platform/eventlog.h"
#include "platform/registry.h"
#include "platform/process.h"
#include "platform/logon.h"
