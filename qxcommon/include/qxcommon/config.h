// qxcommon/include/qxcommon/config.h — the settings-file cache.
//
// Settings files are INI-style text: "[section]" headers and "key=value"
// lines. One process-wide cache holds each file's sections and keys, answers
// reads from memory, notices when another process has changed a file, and
// writes a file back whole after each change. The functions take the
// parameters of the Windows private-profile functions.
//
// Reading a file:
//   - 8-bit text, or UTF-16 after a byte-order mark (FF FE little-endian,
//     FE FF big-endian), or UTF-8 after its byte-order mark (EF BB BF);
//     text is held as UTF-8.
//   - Lines end at LF; a CR and everything after it is dropped, as are the
//     blanks (space, tab) around a line. A NUL byte ends its line's text.
//   - Empty lines and lines starting with ';', '#' or ':' are comments.
//   - "[name]" starts a section (blanks inside the brackets ignored, text
//     after ']' ignored; a header without ']' or with an empty name is
//     skipped). A repeated header (in any case) is ignored together with the
//     lines under it, up to the next header.
//   - "key = value" sets a key of the current section (the last line of a
//     key wins); lines before the first header and lines without '=' are
//     ignored.
//   - Section and key names are matched without regard to case (A-Z only,
//     never by the locale).
//
// Writing a file: sections in ascending byte order of their lower-cased
// names, each "[name]" in lower case, its "key=value" lines in ascending
// order of the lower-cased keys (each key spelled as last written), then an
// empty line; every line ends with CR LF; UTF-8 without a byte-order mark.
// Comments, blank lines and the original order are not kept.
//
// How a write reaches the disk: the file is opened denying all other access
// (waiting up to 10 seconds for other holders), re-read from that open when
// it changed since the cache last saw it, the change applied, and the new
// text written to a temporary file in the same directory, synced, and
// renamed over the file while the first open is still held; the directory
// is synced last. A crash at any moment leaves either the old file or the
// new one, and no update made by another process between our read and our
// write is lost. A change is detected by the file's modification time in
// nanoseconds, its size, inode and device: any difference re-reads it.
//
// Disk access (per file, on at first use). While on, each change is written
// at once, and each single-value read first checks the file for changes
// (one stat; nothing more when it is unchanged). While off, changes collect
// in memory and in a journal of the operations made, reads never go to the
// disk, and the file is written only by a forced flush or by switching disk
// access on; the journal is then replayed over a fresh read of the file, so
// other processes' changes to other keys survive (for one key the last
// writer wins).
//
// A file that cannot be read (held by another process beyond the wait,
// unreadable, a read error, memory exhausted while reading) is "not
// loaded": reads give their defaults and try to read it again next time;
// writes and flushes of it fail (0) and leave the file alone, so a failed
// read never turns into a rewrite that loses the file's content. A missing
// file reads as empty and the first write creates it (its directory must
// exist). A path naming a directory gives defaults and makes writes fail.
//
// A change that could not be written (file held elsewhere past the wait,
// read-only file, full disk) stays in memory and in the journal, and the
// next write or flush tries it again; a single-value read that finds the
// file changed on the disk before that re-reads it and drops the change.
//
// The cache exists between the library's start-up and its clean-up; without
// it every function here does nothing and returns 0 (xGetPrivateProfileInt:
// its default).
//
// Thread safety: all functions may be called from any thread. One lock
// serialises every operation on every file, including the file I/O and its
// waits of up to 10 seconds for a file held by another process.
#pragma once

#include <qxcommon/frame.h>

QX_BEGIN_EXTERN_C

// --- Reading ---------------------------------------------------------------------

/// With `section` and `key`: the value (leading and trailing blanks removed,
/// cut at a CR or LF), or `defaultValue` when the key is missing (cut and
/// trailing-stripped the same way, leading blanks kept), copied into
/// `buffer` of `size` bytes (at most size - 1 characters and a NUL); the
/// result is its length.
/// With `section` or `key` null, the names: every section name in lower case
/// (section null) or every key of `section` (key null), in ascending byte
/// order, or `defaultValue` alone when there are none, each followed by a
/// NUL, the whole ended by a second NUL; the result is the bytes used not
/// counting the last NUL. When the names do not fit, the last two bytes are
/// NULs and the result is size - 2. Names show the file as the cache last
/// read or wrote it (they never check it for changes). With no names and an
/// empty default the buffer holds two NULs and the result is 1.
/// 0 when the cache is absent or `defaultValue`, `buffer` or `file` is null
/// or `file` empty; `buffer[0]` is then 0 when `buffer` is non-null and
/// `size` at least 1. `size` 0 gives 0 and leaves `buffer` untouched; `size`
/// 1 in the names form stores one NUL and gives 0.
QX_API unsigned long xGetPrivateProfileString(const char* section, const char* key,
                                              const char* defaultValue, char* buffer,
                                              unsigned long size, const char* file);

/// The value of `key` as a number (Safe_atoi, <qxcommon/codecs.h>); the
/// default when the value is missing, empty, or starts with anything but a
/// digit, '+' or '-' after its leading blanks.
QX_API int xGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                 const char* file);

// --- Writing ---------------------------------------------------------------------

/// Sets, deletes or flushes; 1 = done, 0 = failed.
///  - section, key, value given: sets the key (nothing is written when the
///    value is already that one, byte for byte);
///  - value null: deletes the key (success without writing when the section
///    is missing; a missing key of an existing section rewrites the file);
///  - key and value null: deletes the section (success without writing when
///    it is missing); key null with a value: 0;
///  - section null: writes the file now, even with disk access off and no
///    change; the result is then 1 when it was written and a key was given,
///    and 0 when section, key and value are all null.
/// Text that the file could not hold is refused (0, nothing changes): a
/// section name that is empty, holds ']' or begins or ends with a blank; a
/// key that is empty, holds '=', begins with '[', ';', '#' or ':', or begins
/// or ends with a blank; CR or LF in a section, key or value.
QX_API int xWritePrivateProfileString(const char* section, const char* key, const char* value,
                                      const char* file);

/// xWritePrivateProfileString with `value` written in decimal; with
/// `section` or `key` null the value is passed as null (so a null key
/// deletes the section).
QX_API int xWritePrivateProfileInt(const char* section, const char* key, int value,
                                   const char* file);

// --- Flushing, disk access and clean-up ----------------------------------------

/// Writes the file when it holds changes and disk access is on. 1 when
/// written or when there was nothing to write; 0 when the write failed, the
/// file could not be read, or the cache is absent.
QX_API int _IniFlush(const char* file);

/// Switches disk access of `file` on (`enable` non-zero: the collected
/// changes are written, replayed over the file as it is now, and when there
/// were none the file is re-read if another process changed it) or off (0).
/// 1 when done, even when the write failed (the changes then stay pending
/// and the next write or flush tries them again); 0 when `file` is null or
/// empty or the cache is absent or full.
QX_API int _IniDiskAccess(const char* file, int enable);

/// Empties the cache: each file is written when it holds changes with disk
/// access on, and forgotten (changes held with disk access off are lost).
/// The cache stays; the next use of a file reads it again.
QX_API void _IniCleanup(void);

/// Creates the cache when it is absent; 1 when it exists afterwards, 0 when
/// memory is short. Called by the library's start-up.
QX_API int IniCacheStartup(void);

/// Destroys the cache, as _IniCleanup and then forgotten; 1. Called by the
/// library's clean-up. Safe against calls on other threads: they wait for
/// the lock and then find the cache absent.
QX_API int IniCacheCleanup(void);

QX_END_EXTERN_C

#ifdef __cplusplus

class CCString;
class CCDelimitedStringList;

/// The value split at each ';' into `list` (empty pieces kept; at least
/// one), or the names as in xGetPrivateProfileString, or `defaultValue` as
/// one element when there are none. `list` is emptied first. The result is
/// the length of the elements joined with ';'. 0 without touching `list`
/// when the cache is absent or `defaultValue` or `file` is null or `file` is
/// empty.
QX_API unsigned long xGetPrivateProfileStringList(const char* section, const char* key,
                                                  const char* defaultValue,
                                                  CCDelimitedStringList& list, const char* file);

/// The same elements joined into `text`: with ']' between section names,
/// '=' between key names, ';' between the pieces of a value (which gives
/// the value back). Result as xGetPrivateProfileStringList; 0 without
/// touching `text` under the same conditions.
QX_API unsigned long xGetPrivateProfileCCString(const char* section, const char* key,
                                                const char* defaultValue, CCString& text,
                                                const char* file);

#endif  // __cplusplus

// === Message strings and environment strings ===================================
//
// Message files are settings files (the format above) holding a host's
// user-visible texts: one section per group of messages, one key per
// message. They are read through a second, read-only cache of their own
// (its own lock, independent of the settings cache's): each file is read
// once, at its first use, and never checked for changes afterwards; a
// changed message file is seen after the library's next start-up.
//
// Placeholders in a message (xExpandString and friends):
//   "%s", "%d", "%c"  the next argument, in sequence (all three alike)
//   "%1" .. "%4"      the argument with that number; arguments up to it are
//                     taken in sequence first. One digit only: "%12" is
//                     argument 1 followed by '2'.
//   "\%"              a '%'
// Both kinds draw on one list: "%s" takes the next argument whether or not
// a positional placeholder took it already, and "%1" may repeat. Any other
// '%' ("%%", "%5", "%x", a '%' at the end) is an error. Every argument is
// text; a null argument expands as empty.
//
// The environment readers never write the process environment; hosts that
// call setenv/putenv while other threads run must not use
// _GetEnvironmentString at the same time (glibc's getenv is unsafe then).
// Names are compared case-sensitively.
//
// Thread safety: all functions may be called from any thread.

QX_BEGIN_EXTERN_C

/// The text of message `key` in `section` of the message file `file`, or
/// `defaultValue` when the file, section or key is missing, an argument is
/// null or empty, or the library is not started. The returned text belongs
/// to the cache and stays valid until the library's last clean-up; callers
/// must not change it. A null `defaultValue` gives "" at once (never null).
QX_API const char* xGetMessageString(const char* section, const char* key,
                                     const char* defaultValue, const char* file);

/// The value of environment variable `name` (or `defaultValue` when it is not
/// set) copied into `buffer` of `size` bytes, cut to size - 1 characters; the
/// result is its length. 0 without writing when an argument is null or
/// `size` is 0.
QX_API unsigned int _GetEnvironmentString(const char* name, const char* defaultValue,
                                          char* buffer, unsigned int size);

/// The value of the first entry "name=value" of the block `environment`
/// (pointers to "name=value" texts, ended by a null pointer), or
/// `defaultValue` when none matches; an empty name matches nothing. Null
/// when an argument is null. The text returned lies in the block.
QX_API const char* GetEnvironmentStringEX(const char* name, const char* defaultValue,
                                          char** environment);

/// GetEnvironmentStringEX's text copied into `buffer` of `size` bytes (cut
/// to size - 1 characters); the result is its length. 0 without writing
/// when an argument is null or `size` is 0.
QX_API unsigned int GetEnvironmentString(const char* name, const char* defaultValue,
                                         char* buffer, unsigned int size, char** environment);

/// As GetEnvironmentString with the last matching entry: a later entry
/// overrides an earlier one.
QX_API unsigned int GetEnvironmentString2(const char* name, const char* defaultValue,
                                          char* buffer, unsigned int size, char** environment);

/// Creates the message cache when it is absent; 1 when it exists
/// afterwards, 0 when memory is short. Called by the library's start-up.
QX_API int MessageStoreStartup(void);

/// Destroys the message cache; 1. Texts returned by xGetMessageString are
/// invalid afterwards. Called by the library's clean-up.
QX_API int MessageStoreCleanup(void);

QX_END_EXTERN_C

#ifdef __cplusplus

#include <stddef.h>

#include <type_traits>

/// `text` = `format` with its placeholders expanded by `args[0..count)`.
/// 0; -1 with `text` empty for a bad placeholder, a placeholder beyond the
/// arguments given, or memory; -1 with `text` unchanged for a null format.
/// `format` and the arguments may point into `text`.
QX_API int xExpandStringArgs(CCString& text, const char* format, const char* const* args,
                             size_t count);

/// xExpandStringArgs with the further arguments, all `const char*`. Their
/// number cannot be checked here: pass at least as many as `format` takes
/// (an "%s" each, and up to the highest "%n"). Prefer xExpandStringChecked.
QX_API int xExpandString(CCString& text, const char* format, ...);

/// The message (xGetMessageString), or the default, into `text`, with its
/// placeholders expanded by `args[0..count)` when it holds a '%'; `text` is
/// empty when the expansion fails. Returns `text`. `defaultValue` may point
/// into `text`.
QX_API CCString& xGetFormatedMessageStringArgs(CCString& text, const char* section,
                                               const char* key, const char* defaultValue,
                                               const char* file, const char* const* args,
                                               size_t count);

/// xGetFormatedMessageStringArgs with the further arguments, all `const
/// char*`, at least as many as the message takes. Prefer
/// xGetFormatedMessageStringChecked.
QX_API CCString& xGetFormatedMessageString(CCString& text, const char* section, const char* key,
                                           const char* defaultValue, const char* file, ...);

/// xExpandString whose arguments are checked to be text when compiling and
/// counted, so a message that takes more than were given fails (-1)
/// instead of reading past them.
template <typename... Args>
int xExpandStringChecked(CCString& text, const char* format, const Args&... args) {
  static_assert((std::is_convertible<const Args&, const char*>::value && ...),
                "every argument of a message must be text (const char*)");
  const char* list[sizeof...(Args) + 1] = {static_cast<const char*>(args)..., nullptr};
  return xExpandStringArgs(text, format, list, sizeof...(Args));
}

/// xGetFormatedMessageString with checked and counted arguments.
template <typename... Args>
CCString& xGetFormatedMessageStringChecked(CCString& text, const char* section, const char* key,
                                           const char* defaultValue, const char* file,
                                           const Args&... args) {
  static_assert((std::is_convertible<const Args&, const char*>::value && ...),
                "every argument of a message must be text (const char*)");
  const char* list[sizeof...(Args) + 1] = {static_cast<const char*>(args)..., nullptr};
  return xGetFormatedMessageStringArgs(text, section, key, defaultValue, file, list,
                                       sizeof...(Args));
}

#endif  // __cplusplus
