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
/// every string, the empty one included. Time grows linearly with the
/// string's length, whatever the pattern.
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

// --- Base64 -----------------------------------------------------------------
//
// Text codecs, not binary ones: the encoder's input ends at its first NUL and
// the decoder's output at the first decoded 0 byte. The alphabet is RFC 2045's
// (A-Z a-z 0-9 + /) with "=" padding; no line breaks are written or expected.
// On success the text and its NUL are written and the rest of out is cleared.

/// Encodes the text `text` into `out` of `size` bytes: 4 characters for each
/// 3 bytes (or part of 3), padded with "=". 0 on success; -1 when the result
/// needs more than size - 1 characters, when `text` or `out` is NULL or when
/// `size` is 0, and then out is not written.
QX_API int EncodeBase64(const char* text, char* out, unsigned int size);

/// Decodes Base64 `text` into `out` of `size` bytes. Nothing is reported for
/// malformed input: a character outside the alphabet (white space, line
/// breaks, "=" where a data character belongs) counts as the value 45 ("t"),
/// a pad in the third or fourth place of a group ends the text, and a group
/// cut short by the end of the text keeps the bytes of its complete pairs
/// ("TQ" gives "M"). 0 on success; -1 when the result needs more than
/// size - 1 characters, when `text` or `out` is NULL or when `size` is 0,
/// and then out is not written.
QX_API int DecodeBase64(const char* text, char* out, unsigned int size);

// --- URL and HTML escaping ----------------------------------------------------
//
// A percent escape is "%" and two upper-case hexadecimal digits ("%2F").
// The URL escape set is space & ^ < > { } ! @ # $ % + * ( ) [ ] / \ tab " '
// | ~ together with every byte below 0x20 or from 0x80 up; the extended set
// adds ";" and "=". An escape is written only while at least 4 bytes of room
// are left, so one that would exactly fill the buffer is refused.

/// Escapes `text` into `out` of `size` bytes (NUL included) with the URL
/// escape set. Returns `out`; NULL when `out` or `text` is NULL, when `size`
/// is below strlen(text), or when the escaped text does not fit: out then
/// holds, terminated, the part that fitted.
QX_API char* URLizeString(char* out, const char* text, unsigned int size);

/// URLizeString with the extended escape set (";" and "=" escaped too).
QX_API char* ExtendedURLizeString(char* out, const char* text, unsigned int size);

/// Decodes `text` in place: "+" becomes a space, "%" and two hexadecimal
/// digits (either case) become that byte, and a "%" without two digits after
/// it is kept. A decoded NUL ("%00") ends the text. Returns `text`; NULL for
/// NULL.
QX_API char* DeURLizeString(char* text);

/// Writes exactly `count` bytes of `bytes` into `out` of `size` bytes: bytes
/// 0x20-0x7E other than "%" as they are, every other byte (NUL included) as
/// a percent escape, then a NUL. Returns `out`; NULL when `out` or `bytes` is
/// NULL or `size` is 0 (nothing written), or when not all bytes fit (out then
/// holds, terminated, the part that fitted).
QX_API char* EncodeBytesAsString(char* out, unsigned int size, const char* bytes, unsigned int count);

/// Decodes percent escapes in place ("+" stays "+"); a "%" without two
/// hexadecimal digits after it is kept. The result is a NUL-terminated text,
/// so bytes after a "%00" are lost: this is not a round trip for binary data.
/// Returns `text`; NULL for NULL.
QX_API char* DecodeBytesAsString(char* text);

/// Completes `address` into a URL in `out` of `size` bytes: leading blanks are
/// skipped; a UNC name ("\\srv\share") gets "file://", an address holding ":"
/// is copied as it is (cut to size - 1 characters), one holding "@" gets
/// "mailto:", any other "http://". The result is cut at its first CR or LF,
/// trailing blanks are removed and backslashes become "/". Returns `out`,
/// which is empty when the address is blank or a prefixed form does not fit;
/// NULL (nothing written) when `out` or `address` is NULL or `size` < 1, and
/// NULL (out empty) when memory for a work copy cannot be obtained. `address`
/// may lie in out.
QX_API char* AddUrlMethod(char* out, const char* address, int size);

/// 1 when `ch` may appear in a binding name: "0"-"9", "A"-"Z", "a"-"z", "_",
/// "-" and the other printable characters 33-126 except
/// " * + , / : ; < = > ? [ \ ] | ~ (a double quote among them); else 0.
QX_API int IsBindChar(char ch);

/// 1 when `name` is non-empty and every character passes IsBindChar; 0 for
/// NULL, the empty text, or any other character.
QX_API int IsBindString(const char* name);

QX_END_EXTERN_C

#ifdef __cplusplus

class CCString;

// --- URL and HTML escaping on strings ------------------------------------------
//
// These take the library's string and change it in place. Decoding never
// lengthens a text, so the decoders work in the string's own buffer and
// never allocate.

/// Decodes `text` in place exactly as DeURLizeString does. Returns 1.
QX_API int DeURLizeCCString(CCString& text);

/// Replaces each "<", ">", "&" and double quote by "&lt;", "&gt;", "&amp;"
/// and "&quot;". The single quote is left alone, so the result is safe in
/// element text and double-quoted attributes, not in single-quoted ones.
/// Returns 1; 0 when memory cannot be obtained, and then `text` is unchanged.
QX_API int HTMLizeCCString(CCString& text);

/// Replaces "&lt;", "&gt;", "&quot;" and "&amp;" by their characters. Any
/// other entity, numeric ones included ("&nbsp;", "&#39;"), is dropped up to
/// its ";"; an "&" with no ";" after it is kept with the rest of the text.
/// Returns 1.
QX_API int DeHTMLizeCCString(CCString& text);

/// Decodes `text` in place exactly as DecodeBytesAsString(char*) does, and
/// returns it.
QX_API CCString& DecodeBytesAsString(CCString& text);

#endif  // __cplusplus
