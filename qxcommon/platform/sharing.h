// qxcommon/platform/sharing.h — opening files with Windows sharing modes.
//
// Linux has no mandatory sharing, so the rules are kept here with
// open-file-description locks (F_OFD_SETLK) on five bytes far past any
// real end of file. Such locks belong to one open file description: two
// opens inside one process conflict exactly like opens in two processes,
// and the locks vanish when the description's last descriptor is closed or
// its process dies.
//
//   guard       held exclusively while an open records and checks, so the
//               check-and-record of two openers never interleaves
//   have-read   shared lock: this open reads
//   have-write  shared lock: this open writes
//   deny-read   shared lock: this open denies other readers
//   deny-write  shared lock: this open denies other writers
//
// An open succeeds when none of its accesses meets another open's denial
// and none of its denials meets another open's access. Otherwise it fails
// with the sharing violation: LastError() 32 and errno EDEADLK.
//
// Other rules kept from Windows: the file is never truncated before the
// check has passed (a refused writer leaves the file alone); directories
// are refused (EISDIR); every descriptor is close-on-exec, so a child never
// keeps a lock alive. After the locks are taken, the descriptor's inode is
// compared with the one the path names now: a file removed or replaced by a
// rename meanwhile is opened again, so a lock on a file nobody can reach any
// more is never handed out.
//
// Limits: on a file system without record locks nothing is denied: every
// open succeeds as if shared. Recording needs a readable descriptor. An open is made read-write
// underneath whenever permissions allow; a write-only file on which that
// fails is checked against the others but records nothing of its own.
#pragma once

#include <stdio.h>

namespace qx::platform {

inline constexpr int kShareDenyReadWrite = 0x10;
inline constexpr int kShareDenyWrite = 0x20;
inline constexpr int kShareDenyRead = 0x30;
inline constexpr int kShareDenyNone = 0x40;

/// What an open asks for, from an fopen mode or set directly.
struct OpenRequest {
  bool read = false;
  bool write = false;
  bool create = false;    ///< create a missing file
  bool truncate = false;  ///< empty it, once the sharing check has passed
  bool append = false;
  bool exclusive = false; ///< fail when the file exists ('x')
  bool nofollow = false;  ///< refuse a symbolic link as the last component
};

/// Reads an fopen mode ("r", "w+b", "at", "rb+" ...) into `req` and the mode
/// fdopen accepts (at least 4 bytes in `fdmode`). The letters 't', 'c', 'n'
/// and 'b' change nothing here; any other unknown letter makes it false.
[[nodiscard]] bool ParseOpenMode(const char* mode, OpenRequest* req, char* fdmode) noexcept;

/// The outcome of one open attempt.
enum class OpenFailure { kNone, kSharing, kNotFound, kOther };

/// Opens the Windows-form `path` with `share` (one of the kShare values) and
/// returns the descriptor, or -1 with *why set (kNotFound: errno ENOENT, a
/// missing file or directory on the way). errno and LastError() describe any
/// failure; an unknown share value is EINVAL.
[[nodiscard]] int SharedOpenFd(const char* path, const OpenRequest& req, int share,
                               OpenFailure* why) noexcept;

/// SharedOpenFd with an fopen mode, as a stream. Null on failure, with *why
/// set when `why` is not null.
[[nodiscard]] FILE* SharedOpen(const char* path, const char* mode, int share,
                               OpenFailure* why = nullptr) noexcept;

/// The calling thread's last file error in Windows numbers: 0, 2 (file not
/// found), 3 (path not found), 5 (access denied), 32 (sharing violation),
/// or 31 for anything else.
[[nodiscard]] int LastError() noexcept;
/// Sets the calling thread's last file error, for code that must hand a
/// caller's value back unchanged after doing file work of its own.
void SetLastError(int code) noexcept;

}  // namespace qx::platform
