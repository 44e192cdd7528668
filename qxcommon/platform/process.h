// qxcommon/platform/process.h — child processes and pipes to commands.
//
// A child is started with posix_spawnp: the program is argv[0], looked up in
// PATH only when it holds no '/', and executed as it is — never through a
// shell, never by trying shorter names. The child gets standard input, output
// and error of the caller and no other descriptor (the rest are closed in the
// child, so it cannot keep the caller's files, sockets or lock files open),
// no blocked signals and every signal at its default action.
//
// Exit codes: the child's exit status (0-255), or 128 + the signal number when
// a signal ended it; -1 when it could not be started or waited for.
#pragma once

#include <stdio.h>

namespace qx::platform {

/// Starts `argv[0]` with the arguments `argv` (null-terminated) and the
/// environment `envp` (null-terminated "NAME=value" texts). With `wait`, waits
/// for the child (retrying on signals) and returns its exit code; -1 when it
/// cannot be started or waited for (also when the host has set SIGCHLD to
/// SIG_IGN, which makes children unwaitable). Without `wait`, returns 0 once
/// the program has been started and -1 when it could not be; such a child is
/// started from a short-lived intermediate process, so it is never left a
/// zombie of the caller. Safe on any thread.
[[nodiscard]] int StartProcess(char* const argv[], char* const envp[], bool wait) noexcept;

/// A snapshot of the process environment as one block from the allocation
/// seam: the entry pointers (null-terminated), then the entries, each with
/// its NUL, closed by one more NUL. Entries for which `keep` returns false
/// are left out. Null when the block cannot be allocated. Release with
/// qx::Free.
[[nodiscard]] char** SnapshotEnvironment(bool (*keep)(const char* entry)) noexcept;

/// popen(`command`, `mode`): `command` runs through /bin/sh -c. `mode` is
/// "r" or "w", optionally with 't' or 'b' (ignored, there is no text mode
/// here) and 'e'; the caller's end of the pipe is always close-on-exec, so no
/// other child inherits it. Null for a null argument or any other mode
/// (errno EINVAL), or when popen fails.
[[nodiscard]] FILE* OpenPipe(const char* command, const char* mode) noexcept;

/// pclose(`stream`) turned into an exit code as above: the shell's exit status
/// (127 when it could not find the command), 128 + signal, or -1 for a null
/// stream or when pclose fails.
int ClosePipe(FILE* stream) noexcept;

}  // namespace qx::platform
