// qxcommon/include/qxcommon/system.h
//
// System services: dynamic libraries, copying forms of the runtime's time,
// error-text and tokenizer functions, processes, and host information.
// Paths come back in Windows form (backslash separators).
#pragma once

#include <stdio.h>
#include <time.h>

#include <qxcommon/frame.h>
#include <qxcommon/platform_types.h>

// --- Dynamic libraries and runtime wrappers -------------------------------------
//
// Every function here keeps no shared state and is safe on any thread. The
// copying wrappers fill the caller's buffer, so a result survives later calls
// on any thread.

QX_BEGIN_EXTERN_C

/// Loads the library `name`, given without its suffix ("kernel32" style):
/// name.so, then libname.so, each first in the executable's directory and
/// then through the dynamic loader's search; never the current directory. A
/// name with a directory is a path (backslashes accepted). The handle, or
/// null for a null or empty name or when nothing loads.
QX_API HMODULE xLoadLibrary(const char* name);

/// The address of the exported `name` in `module`, or null for a null module
/// or name, a name value below 0x10000 (a Windows ordinal, not supported
/// here), or a name the library does not export.
QX_API FARPROC xGetProcAddress(HMODULE module, const char* name);

/// Releases one load of `module`: non-zero on success, 0 on failure or for a
/// null module.
QX_API BOOL xFreeLibrary(HMODULE module);

/// `buffer` holding the 26-byte text of `time` ("Tue Dec 22 17:34:18 2026\n",
/// NUL-terminated; the rest of the buffer is NULs). Null for a null argument
/// or a `size` below 26 (the buffer untouched), or when the runtime cannot
/// write the time (a year beyond 9999: then the buffer is cleared).
QX_API char* xAsctime(const struct tm* time, char* buffer, int size);

/// As xAsctime, for the local time of `*time` (the TZ setting as it is now).
QX_API char* xCtime(const time_t* time, char* buffer, int size);

/// `result` filled with the UTC broken-down form of `*time`; null for a null
/// argument or a time the runtime cannot convert (`result` then zeroed).
/// Times before 1970 convert too.
QX_API struct tm* xGmtime(const time_t* time, struct tm* result);

/// As xGmtime, in local time (the TZ setting as it is now).
QX_API struct tm* xLocaltime(const time_t* time, struct tm* result);

/// `buffer` holding the runtime's text for error number `error` (Linux
/// numbers: "No such file or directory" for 2), the rest of the buffer NULs;
/// null for a null buffer or a `size` below 80 (the buffer untouched).
QX_API char* xStrerror(int error, char* buffer, int size);

/// The next token of `text` (null: go on with the text this thread was
/// tokenizing) delimited by characters of `delimiters`, as strtok; a NUL is
/// written after each token. The position is kept per thread, so tokenizing
/// on one thread never disturbs another. Null when no token is left, when
/// `delimiters` or `context` is null (its value is not used), or for a null
/// text with no tokenizing begun on this thread.
QX_API char* xStrtok(char* text, const char* delimiters, char** context);

QX_END_EXTERN_C

QX_BEGIN_EXTERN_C

// --- Host information --------------------------------------------------------

/// The directory of `module`'s file (null: the running executable), with its
/// trailing backslash, in `buffer` (`size` bytes counting the NUL). Returns
/// the length of the module's full file name; 0 for a null buffer, when the
/// name cannot be found, or when the full name and its NUL do not fit — the
/// buffer then holds an empty text. A name without a backslash stays whole.
QX_API DWORD xGetModuleDirectory(HINSTANCE module, char* buffer, unsigned int size);

/// A one-line description of the operating system in `buffer`, such as
/// "Linux 6.01, Intel" or "WinNT 5.00 Service Pack 4 (2195), Intel". 0 with
/// the text; 6 for a null buffer or a size of 0 (nothing written); 5 when the
/// version cannot be read. When the buffer is too small, the version part is
/// left out and the rest is cut to fit (the result is still 0).
QX_API int xGetHostOS(char* buffer, unsigned int size);

/// Milliseconds since the system started, wrapping after about 49.7 days;
/// subtract two counts in 32 bits to measure across the wrap.
QX_API DWORD xGetTickCount(void);

/// Sleeps `milliseconds`: -1 at once for a negative value, else 0.
QX_API int xSleep(int milliseconds);

/// Records the program's argument count and vector for the library; the
/// vector must outlive its use. No other exported operation reads them.
QX_API void xRegisterArguments(int argc, char** argv);

/// Always 0.
QX_API int xGetProcessMemUsage(void);

QX_END_EXTERN_C

// --- Processes, pipes and logon -------------------------------------------------
//
// Every function here may run on any thread. xSystem and xNTLogonUser keep
// no state; pipes are opened and closed one at a time in the process.

QX_BEGIN_EXTERN_C

/// Runs `commandLine` as a child process. The line is split into words by
/// the POSIX shell's quoting rules — blanks separate words; '...' is literal;
/// "..." is literal but for \ before $ ` " \; \ outside quotes takes the
/// next character as it is — and nothing else of a shell applies: the first
/// word is the one program run (searched in PATH when it holds no '/'), every
/// other word one argument, so ; | & $ * > and the like are plain characters.
/// A caller that wants a shell writes "sh -c '...'". The child gets the
/// caller's environment without the entries whose text contains
/// "AP_PARENT_PID" (case-sensitive), the caller's standard input, output and
/// error and no other open file, and the caller's current directory.
/// With `wait` != 0: the child's exit code (0-255, or 128 + the signal that
/// ended it). With `wait` = 0: 0 once the child has started; it is never left
/// a zombie. -1 for a null or empty line, a line without a word or with an
/// unclosed quote, when memory runs out, when the program cannot be started
/// (not found, not executable), or when waiting fails — as it does when the
/// host has set SIGCHLD to SIG_IGN.
QX_API int xSystem(const char* commandLine, int wait);

/// popen(`command`, `mode`) under the pipe lock. `command` runs through
/// /bin/sh -c: never pass it text from an untrusted source, which could run
/// any command. `mode` is "r" or "w", 't' and 'b' are accepted and ignored;
/// the pipe is not inherited by other children. Null for a null argument, an
/// unknown mode or when the pipe cannot be opened.
QX_API FILE* xPopen(const char* command, const char* mode);

/// Closes a stream from xPopen under the pipe lock and waits for its command:
/// the shell's exit status (127: command not found), 128 + signal when one
/// ended it, -1 for a null stream or when closing fails. Holds the pipe lock
/// until the command has ended, so other pipes wait for it.
QX_API int xPclose(FILE* stream);

/// Logs `user` on with `password` and makes the calling thread act as that
/// user: 1 on success, else 0 with the thread's identity unchanged. The
/// password is checked by PAM, through the service in $QXCOMMON_PAM_SERVICE
/// (default "login"), and the account must be usable (not expired or locked);
/// empty passwords are refused. `domain` must name this machine: "", "." or
/// its host name. 0 also for a null or empty user, a null password or domain,
/// and when the calling thread is not acting as root (the privilege to log
/// users on is not held; PAM is not asked then). Only the calling thread's
/// effective user, group and supplementary groups change; the other threads
/// keep theirs. End the impersonation with xRevertToSelf.
QX_API int xNTLogonUser(const char* user, const char* password, const char* domain);

/// Ends the calling thread's impersonation from xNTLogonUser, giving it back
/// the identity it had before. TRUE, also when the thread was not
/// impersonating; FALSE when the system refused to switch back.
QX_API BOOL xRevertToSelf(void);

QX_END_EXTERN_C

#ifdef __cplusplus
class CCString;

/// xGetModuleDirectory into `directory`, with no limit on the length but the
/// system's. The full file name's length; 0 when the name cannot be found
/// (`directory` is then empty) or when memory for the text cannot be
/// obtained (`directory` is then unchanged).
QX_API DWORD xGetModuleDirectory(HINSTANCE module, CCString& directory);
#endif
