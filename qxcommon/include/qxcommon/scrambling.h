// qxcommon/include/qxcommon/scrambling.h
//
// Credential scrambling: key cyphers and key-cypher strings for passwords and
// similar credentials kept in settings files.
//
// WHAT THIS IS NOT: this is obfuscation, not encryption. A key cypher carries
// its own key, and the generator that turns the key into a keystream is fixed
// and public, so anyone holding this library (or reading this header) can
// recover every credential scrambled with it. It keeps a password from being
// read over a shoulder or found by grepping a file for it; it does not protect
// against anyone who can read the file. Files holding key-cypher strings still
// need owner-only permissions.
//
// Key (32 bits): bits 0-23 the creation time in units of 256 seconds since
// 1970, bits 24-31 the low byte of the millisecond tick count.
//
// Key cypher, a record of bytes in a caller's buffer:
//   0     4  key, little-endian
//   4     2  n, the number of data bytes, 16-bit little-endian, signed
//   6     n  the data bytes, scrambled
//   6+n      zero bytes to the end of the buffer
// A record with a negative n is not a key cypher; n is at most 32767.
//
// Key-cypher string, the printable form: 12 + 2n hexadecimal digits, the key
// (8 digits) and n (4 digits) most significant first, then each data byte
// high nibble first. Digits are written upper case and read in either case.
//
// Text payload (MakeKeyCypherStr): each character becomes a 16-bit unit, high
// byte first, the character's byte sign-extended: "a" is 00 61, 0xE9 is FF E9.
//
// Nothing here logs or keeps state. Thread safety: every function works on the
// caller's buffers only (GetGlobalPassword also reads the thread-safe settings
// cache); any thread may call them.
#pragma once

#include <qxcommon/frame.h>

QX_BEGIN_EXTERN_C

// --- Keys and the keystream -----------------------------------------------------

/// 1 when the key's creation time lies at least `maxAge` seconds in the past
/// (to 256 seconds), else 0; a key from the future is never aged. The age is
/// computed modulo 2^32 and read as a signed 32-bit number.
QX_API int encrIsKeyAged(long key, long maxAge);

/// Scrambles `length` bytes of `data` in place with the keystream of `key`;
/// doing it twice restores the data. Returns data + length; `data` itself for
/// a `length` of 0 or below (nothing changed); NULL for a NULL `data`.
QX_API char* encrEncrypt(long key, char* data, int length);

/// Unscrambles `length` bytes of `data` in place, but only when the data are
/// followed by two zero bytes and hold no pair of adjacent zero bytes of
/// their own; otherwise returns NULL and changes nothing. Reads at most
/// length + 2 bytes. Scrambled data hold a zero pair (or end in a zero) for
/// about one record in 256, which this refuses: the key-cypher string
/// functions below do not depend on it. Returns data + length.
QX_API char* encrDecrypt(long key, char* data, int length);

// --- Key cyphers -----------------------------------------------------------------

/// Makes a new key and writes the key cypher of `length` bytes of `data` into
/// the `size` bytes of `cypher`, which are cleared first. At most size - 8
/// data bytes (and at most 32767) are kept, so that two zero bytes always
/// follow; a cypher needs at least 8 bytes to be read back (with n = 0).
/// Nothing is written when a pointer is NULL or `size` <= 4.
QX_API void MakeKeyCypher(const unsigned char* data, unsigned int length, unsigned char* cypher,
                          unsigned int size);

/// n + 6, the size of the record; 0 for NULL or a negative n.
QX_API int KeyCypherSizeOf(const unsigned char* cypher);

/// 1 when `length` bytes of `password` scrambled with the cypher's key equal
/// the cypher's data and `length` equals its n, else 0 (also for NULL, and
/// for passwords beyond 2044 bytes).
QX_API int GoodPassword(const unsigned char* password, unsigned int length, const unsigned char* cypher);

// --- Key-cypher strings --------------------------------------------------------------

/// Writes the key-cypher string of `cypher` and a NUL into `text` of `size`
/// bytes. `text` is left empty when `size` <= 2n + 12 or n is negative;
/// nothing is written when a pointer is NULL or `size` is 0.
QX_API void KeyCypherStringOf(const unsigned char* cypher, char* text, unsigned int size);

/// Decodes a key-cypher string into `cypher` of `size` bytes (the bytes after
/// the record are not touched). 1; -1 when a pointer is NULL, `text` is not a
/// key-cypher string, or the record does not fit (its first 6 bytes may then
/// have been written).
QX_API int KeyCypherValueOf(const char* text, unsigned char* cypher, unsigned int size);

/// 1 when `text` has the form of a key-cypher string: an even number, at
/// least 12, of hexadecimal digits, whose n field is 0 or equals the number of
/// data bytes that follow; else 0 (also for NULL and for a negative n). A
/// plain password can look like one by chance.
QX_API int StrIsKeyCypher(const char* text);

/// Writes the key-cypher string of `text` (text payload, new key) into `out`
/// of `size` bytes: 12 + 4 x characters digits. At most 1020 characters are
/// kept. `out` is left empty when `size` is not larger than the result;
/// nothing is written when a pointer is NULL or `size` is 0.
QX_API void MakeKeyCypherStr(const char* text, char* out, unsigned int size);

/// Writes the text scrambled in the key-cypher string `text` into `out` of
/// `size` bytes (cleared first), one character from each 16-bit unit. A
/// `text` that is not a key-cypher string is copied as it stands (cut to
/// size - 1 characters), so settings stored before they were scrambled still
/// read. The size bounds the record as well as the text: for a key-cypher
/// string it must be at least n + 6 (2 x characters + 6). When the record
/// does not fit, `out` is left empty, never holding the scrambled digits. Nothing
/// is written when a pointer is NULL.
QX_API void GetPasswordFromKeyCypherStr(const char* text, char* out, unsigned int size);

/// As GetPasswordFromKeyCypherStr, but writes the n unscrambled data bytes as
/// they stand and a NUL after them. A payload made by MakeKeyCypherStr starts
/// with a zero byte and so reads as the empty text: read those with
/// GetPasswordFromKeyCypherStr; this one is for records of 8-bit data.
QX_API void GetStringFromKeyCypherStr(const char* text, char* out, unsigned int size);

// --- The library-wide password ------------------------------------------------------
//
// A deployment setting: whoever installs the hosts stores it, as a key-cypher
// string (`qxtool cypher make`), under
//   [qxcommon]
//   Password=...
// in the settings file named by the environment variable
// QXCOMMON_PASSWORD_FILE, or /etc/qxcommon/qxpassword.ini. It is read
// through the settings cache, so the library must be started. The file must
// be a regular file that neither its group nor others may read, write or
// execute (mode 0600 or 0400), else it is ignored; a value stored in clear,
// rather than as a key-cypher string, is ignored too. The library holds no
// password of its own, and never takes one from the environment.

/// Copies the library-wide password and its NUL into `buffer` of `size`
/// bytes and returns 1; 0 with nothing written when `buffer` is NULL, `size`
/// is not larger than the password's length, or no password is configured
/// (no file, no key, a file others may read, a value in clear, an empty
/// password, no settings cache).
QX_API int GetGlobalPassword(char* buffer, int size);

QX_END_EXTERN_C

#ifdef __cplusplus

class CCString;

/// GetGlobalPassword through a 260-byte buffer (so passwords of 260
/// characters and more give 0), its text assigned to `password`; `password`
/// is emptied on failure, also when its memory cannot be obtained. The string's buffer is
/// not wiped when the string is released; the caller may clear it first.
QX_API int GetGlobalPassword(CCString& password);

#endif  // __cplusplus
