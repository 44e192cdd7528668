// qxcommon/include/qxcommon/codecs.h
//
// Text codecs and the operations on caller-owned character buffers.
//
// Every function here is a plain C function exported under its own name. None
// allocates memory that outlives the call, keeps state between calls or takes
// a lock, so all of them may be called from any thread on buffers the calling
// thread owns.
//
// Buffers hold NUL-terminated 8-bit text. Where a function takes a buffer
// size, the size counts the terminating NUL: at most size - 1 characters are
// stored. Character classes (`isprint`, `toupper`) follow the process locale;
// under glibc's UTF-8 locales bytes 0x80-0xFF are never printable and are
// never upper-cased.
#pragma once

#include <stddef.h>

#include <qxcommon/frame.h>

QX_BEGIN_EXTERN_C

// --- Character buffer utilities ---------------------------------------------

// Bounded copy and concatenation. These are what the rest of the library uses
// to fill a caller's buffer.

/// Copies min(n, size - 1) characters of `src` into `dst` the way `strncpy`
/// does (stopping at the NUL of `src` and padding the rest of that count with
/// NULs), then stores a NUL after them: exactly count + 1 bytes are written.
/// `src` and `dst` may overlap. Returns `dst`; NULL (nothing written) when
/// either pointer is NULL or `size` is 0.
QX_API char* StrNCpyIntoBuf(char* dst, const char* src, size_t n, size_t size);

/// Appends at most n characters of `src` to the text in `dst`, never letting
/// the text grow beyond size - 1 characters, and terminates it. When `dst`
/// already holds size - 1 characters or more (or has no NUL within `size`
/// bytes) nothing at all is written. Returns `dst`; NULL (nothing written)
/// when either pointer is NULL or `size` is 0.
QX_API char* StrNCatIntoBuf(char* dst, const char* src, size_t n, size_t size);

/// StrNCatIntoBuf without a count: appends as much of `src` as fits.
QX_API char* StrCatIntoBuf(char* dst, const char* src, size_t size);

/// Copies `s` with its NUL so that the NUL lands just before `end`, and
/// returns where the copy starts. Calling it again with the returned pointer
/// places the next string in front: the buffer fills backwards with a packed
/// run of NUL-separated strings, the last one added first. There is no bound:
/// the caller must have checked that strlen(s) + 1 bytes are free in front of
/// `end`. NULL (nothing written) when `end` or `s` is NULL.
QX_API char* AddStrToBuffer(char* end, const char* s);

/// 1 when all `n` bytes at `p` are zero; 0 when one is not, when `p` is NULL
/// or when `n` is 0.
QX_API int IsMemNulled(const void* p, size_t n);

// Blanks and line ends. A blank is a space or a tab; nothing else counts.

/// The first character of `s` that is not a blank (possibly its NUL); NULL
/// for NULL. CR, LF and other white space are not skipped.
QX_API char* Nonwhite(char* s);
/// Nonwhite for constant text.
QX_API const char* NonwhiteConst(const char* s);

/// Cuts `s` at its first CR or LF and removes the blanks in front of the cut.
/// Returns `s`; NULL for NULL.
QX_API char* Stripcr(char* s);

/// Cuts `s` at its first CR or LF; blanks are kept. Returns `s`; NULL for NULL.
QX_API char* StripcrOnly(char* s);

// In-place conversions. Each one does nothing on a NULL string.

/// Converts escapes in place, from the start of `s` up to the first CR or LF
/// that was in the text (or its end; the rest is kept as it stands):
/// backslash-n becomes CR LF (same length), backslash-t a tab, two
/// backslashes one backslash (so "\\\\n" gives "\\n"); a backslash before
/// anything else is kept.
QX_API void ConvertNewLine(char* s);

/// Replaces every CR by the byte 0xC0 and every LF by 0xC1, so that a text
/// can travel where line ends cannot; returns `s`, NULL for NULL. Safe for
/// UTF-8 text (which never holds those bytes); Latin-1 text holding them
/// would have them turned into line ends by Special2CRLF.
QX_API char* CRLF2Special(char* s);
/// The reverse of CRLF2Special: 0xC0 becomes CR, 0xC1 LF. Returns `s`; NULL
/// for NULL.
QX_API char* Special2CRLF(char* s);

/// Replaces every occurrence of `find` in `s` by `replacement`. A `find` of
/// NUL replaces nothing (the terminator stays).
QX_API void ReplaceCharInPlace(char* s, char find, char replacement);

/// Turns every byte outside 0x20-0x7E, and every '<' and '>', into a space.
QX_API void RemoveSpecialChars(char* s);

/// Empties `s` (stores a NUL in its first byte) unless its first `n`
/// characters are all printable (`isprint`). A NUL among them counts as
/// unprintable, so a string shorter than `n` is emptied too: pass the
/// string's own length. An `n` of 0 keeps the string.
QX_API void ClearIfUnprintable(char* s, size_t n);

// Hexadecimal forms: two characters per byte, high nibble first. The encoder
// writes upper-case letters; the decoders take either case.

/// Writes the `n` bytes at `src` as 2n hexadecimal characters and a NUL into
/// `dst`, which needs 2n + 1 bytes. Nothing is written when either pointer is
/// NULL.
QX_API void Asciify(char* dst, const unsigned char* src, size_t n);

/// Decodes the first `n` characters of `src` into n / 2 bytes at `dst`.
/// Returns `dst` (also for n = 0); NULL for a NULL pointer, for a character
/// that is not a hexadecimal digit (including the NUL of a text shorter than
/// n; the bytes decoded before it are kept) and for an odd `n` (after
/// decoding the pairs; the last character is ignored).
QX_API unsigned char* Binify(unsigned char* dst, const char* src, size_t n);

/// Decodes the first two characters of `src` into `*out` and returns 1; 0
/// for a NULL or empty `src`, a NULL `out`, or a non-digit among the two.
/// `*out` is set to 0 first; after a failure it may hold a partial value, so
/// ignore it.
QX_API int TOHEX(const char* src, unsigned char* out);

/// The value 0-15 of the hexadecimal digit `c`; 0 for any other character.
QX_API int A2I(char c);

// Searches.

/// The first occurrence of `sub` in `s` ignoring case (`toupper`), or NULL;
/// NULL when either is NULL or empty.
QX_API char* StrIStr(const char* s, const char* sub);

/// The last occurrence of `sub` in `s` (occurrences may overlap), or NULL;
/// NULL when either is NULL or empty.
QX_API char* StrRStr(const char* s, const char* sub);

/// 1 when `s` matches the wildcard `pattern`, else 0 (also when either is
/// NULL). '*' matches any run of characters, '?' any one character, every
/// other character itself, ignoring case (`toupper`) when `caseSensitive` is
/// 0. Quotes (' or ") are removed from the pattern: a quoted run is copied
/// up to the next identical quote, and '*' and '?' inside it keep their
/// meaning. A pattern longer than 80 characters once its quotes are removed,
/// or with an unclosed quote, matches nothing. The empty pattern matches
/// every string, the empty one included. Time grows with the string's length
/// times the pattern's, whatever the number of '*'.
QX_API int wcmatchstrings(const char* pattern, const char* s, int caseSensitive);

// Number parsing. The value is a 32-bit signed integer on every platform.
//
// The first character must be a digit, '+' or '-' (a leading space gives 0).
// A '+' is skipped; a '-' is skipped and negates the result. Text starting
// with "0x" (either case) is hexadecimal: after the prefix, white space, a
// sign and another "0x" are accepted, and the low 32 bits of the value are
// taken ("0xFFFFFFFF" is -1). Other text is decimal after the sign (white
// space and one more sign are accepted) and saturates at -2147483648 and
// 2147483647. A sign followed by "0x" reads as decimal 0. No digits: 0.

/// The value of `s` as described above; 0 for NULL.
QX_API int Safe_atoi(const char* s);
/// Safe_atoi with a `long` result: the same 32-bit value range.
QX_API long Safe_atol(const char* s);

QX_END_EXTERN_C
