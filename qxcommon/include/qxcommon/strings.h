// qxcommon/include/qxcommon/strings.h
//
// Text: the owning 8-bit string CCString, in which every interface of the
// library passes text, and the conversions between UTF-8, UTF-16 (16-bit
// units), the ANSI code page and the locale's multibyte encoding.
//
// Wide text is always 16-bit units (`unsigned short`, also spelled WCHAR16),
// never wchar_t, which is 32 bits on this platform. Write wide literals as
// u"..." and pass them through qx::Wide(), since char16_t* does not convert
// to unsigned short* by itself.
#pragma once

#include <stdarg.h>
#include <stddef.h>

#include <qxcommon/frame.h>
#include <qxcommon/platform_types.h>

// --- Character-set conversion -------------------------------------------------
//
// Each function writes into the caller's buffer, allocates nothing that
// outlives the call and returns 0 for success, -1 for failure.
//
// UTF-8 forms read and written by the library's own coder (Basic Multilingual
// Plane only):
//   U+0000..U+007F   0xxxxxxx
//   U+0080..U+07FF   110xxxxx 10xxxxxx
//   U+0800..U+FFFF   1110xxxx 10xxxxxx 10xxxxxx
// A surrogate unit is written as its own three-byte form, so a pair takes six
// bytes; decoding such forms gives the surrogate units back. Overlong forms
// (0xC1 0x81 for 'A') are decoded arithmetically.

QX_BEGIN_EXTERN_C

/// Decodes UTF-8 `src` into 16-bit units at `dst` (room for `capacity` units,
/// terminator included). `count` bytes are read (negative: up to the NUL; a
/// NUL lead byte ends the text early in any case).
/// 0 on success, with a 0 unit after the text. -1 for a continuation byte
/// where a lead byte is expected, a lead byte of 0xF0 or above, a bad or NUL
/// continuation byte, a sequence that does not end within `count` bytes, or
/// lack of room; the units decoded before the failure stay in `dst`,
/// unterminated. A null `dst` or `src` gives 0 and writes nothing.
QX_API int xUTF8ToUnicode(unsigned short* dst, const char* src, unsigned int capacity, int count);

/// Encodes the 16-bit units of `src` as UTF-8 into `dst` (room for `capacity`
/// bytes, NUL included); `count` units are read (negative: up to the 0 unit;
/// a 0 unit ends the text early in any case, but the first `count` units
/// must be readable). Three bytes per unit always suffice. 0 on success, NUL-terminated; -1 when
/// a sequence or the NUL does not fit (the sequences that fitted stay in
/// `dst`, unterminated). A null `dst` or `src` gives 0 and writes nothing.
QX_API int xUnicodeToUTF8(char* dst, const unsigned short* src, unsigned int capacity, int count);

/// Converts `src` (up to its 0 unit) to the ANSI code page into `dst` of
/// `capacity` bytes. The ANSI code page is the process locale's codeset, or
/// the iconv name in the environment variable QXCOMMON_ACP when set;
/// characters it cannot hold become '?'. A null `dst` gives 0 and writes
/// nothing; capacity 0 gives -1 and writes nothing; a null or empty `src`
/// writes an empty string and gives 0; when the text does not fit, `dst`
/// holds an empty string and the result is -1. The last argument is unused.
QX_API int xUnicodeToMBCS(char* dst, const unsigned short* src, unsigned int capacity, int unused);

/// Converts ANSI code-page text `src` to 16-bit units into `dst` of
/// `capacity` units; the argument rules and results mirror xUnicodeToMBCS.
QX_API int xMBCSToUnicode(unsigned short* dst, const char* src, unsigned int capacity, int unused);

/// Converts UTF-8 `src` to the multibyte encoding of the current locale into
/// `dst` of `size` bytes (NUL included). On a UTF-8 decoding failure `dst`
/// holds the raw source (cut to size - 1 bytes) and the result is -1; when the
/// locale cannot express the text (a lone surrogate included) or it does not
/// fit, `dst` is empty and the result is -1. Null `dst`: 0, nothing written;
/// `size` < 1: -1, nothing written; null `src`: empty `dst`, 0.
/// Thread safety: depends on the calling thread's locale, nothing else.
QX_API int xUTF8ToLocal8Bit(char* dst, const char* src, int size);

/// Converts text in the current locale's multibyte encoding to UTF-8 (a
/// character beyond U+FFFF becomes a surrogate pair, six bytes). `size` must
/// be at least 3 x (strlen(src) + 1), else -1 with the raw source in `dst`;
/// text the locale cannot read gives -1 with the raw source in `dst`. The
/// argument rules are those of xUTF8ToLocal8Bit.
QX_API int xLocal8BitToUTF8(char* dst, const char* src, int size);

QX_END_EXTERN_C

#ifdef __cplusplus

namespace qx {

/// A u"..." literal (or any char16_t text) as the library's 16-bit units.
inline const unsigned short* Wide(const char16_t* s) noexcept {
  return reinterpret_cast<const unsigned short*>(s);
}
inline unsigned short* Wide(char16_t* s) noexcept { return reinterpret_cast<unsigned short*>(s); }

}  // namespace qx

class CWString;

// --- CCString -------------------------------------------------------------------

/// The owning, growable 8-bit string. Its text is NUL-terminated at all times;
/// its buffer grows in powers of two (at least 16 bytes, at most 2^31) and
/// never shrinks. A string that owns no buffer ("unallocated") points at one
/// shared, read-only empty string: writing through the pointer of an
/// unallocated string faults. Operations returning `long` give 0 on success
/// and -1 on failure, and a failure leaves the string unchanged. Wide text is
/// held as UTF-8. Nothing throws.
/// Thread safety: none; one string used by several threads needs the
/// caller's lock. Strings on different threads are independent.
class QX_API CCString : public ValidityChecker {
 public:
  // --- Construction, assignment, access ------------------------------------

  /// An unallocated empty string.
  CCString() noexcept;
  /// A copy of `s`; null gives an unallocated empty string. When memory cannot
  /// be obtained, the string is unallocated and empty.
  CCString(const char* s) noexcept;
  /// A copy of the other's text; the copy always owns a buffer, even when the
  /// text is empty (unless memory cannot be obtained).
  CCString(const CCString& other) noexcept;
  /// Takes the other's buffer (or its unallocated state); `other` is left
  /// unallocated and empty.
  CCString(CCString&& other) noexcept;
  /// The 16-bit text `w` converted to UTF-8; null gives an unallocated string.
  CCString(const unsigned short* w) noexcept;
  /// The wide string's text converted to UTF-8; an unallocated wide string
  /// gives an unallocated string.
  CCString(const CWString& w) noexcept;
  /// Releases the buffer.
  ~CCString() override;

  /// Copy of the other's text (see Copy).
  CCString& operator=(const CCString& other) noexcept;
  /// Copy of `s`; null empties the string and releases its buffer.
  CCString& operator=(const char* s) noexcept;
  /// The 16-bit text converted to UTF-8; null empties and releases.
  CCString& operator=(const unsigned short* w) noexcept;
  /// The wide string's text converted to UTF-8.
  CCString& operator=(const CWString& w) noexcept;

  /// The buffer, or null when the string is unallocated.
  char* GetPointer() const noexcept { return capacity == 0 ? nullptr : buffer; }
  /// The text, never null (the shared empty string when unallocated).
  operator const char*() const noexcept { return buffer; }
  /// The number of characters before the terminator.
  unsigned int Length() const noexcept { return length; }
  /// buffer[i] when i is below the capacity; 0 otherwise. Positions past
  /// the terminator hold what was last stored there (0 in a newly grown
  /// buffer; older text after a shortening operation).
  char GetCharAt(unsigned int i) const noexcept { return i < capacity ? buffer[i] : '\0'; }
  /// Stores `c` at position `i`, growing the buffer to hold it. At the end
  /// of the text a non-NUL `c` is appended; a NUL inside the text cuts it;
  /// beyond the end the byte is stored past the terminator and the length
  /// stays. -1 for i = 0xFFFFFFFF or when memory cannot be obtained.
  long SetCharAt(char c, unsigned int i) noexcept;

  // --- Copying and appending --------------------------------------------------

  /// Replaces the text with `s`, which may lie inside this string's own
  /// buffer. Null empties the string and releases its buffer (result 0).
  /// -1 when memory cannot be obtained.
  long Copy(const char* s) noexcept;
  /// Replaces the text with at most the first n characters of `s` (which need
  /// not be NUL-terminated within n, and may lie inside this string). Null
  /// `s` changes nothing (result 0).
  long NCopy(const char* s, unsigned int n) noexcept;
  /// Appends `s`, which may lie inside this string. Null changes nothing.
  long Concat(const char* s) noexcept;
  /// Appends at most the first n characters of `s`. Null changes nothing.
  long NConcat(const char* s, unsigned int n) noexcept;
  /// Copies the text and its NUL to `dst` when size > Length(); -1 when `dst`
  /// is null or too small (nothing written).
  long CopyIntoBuffer(char* dst, unsigned int size) const noexcept;

  // --- Searching: an index, or -1 when nothing qualifies --------------------------

  /// First position of `c`; -1 for c = NUL.
  long FindChar(char c) const noexcept;
  /// Last position of `c`; Length() for c = NUL.
  long RevFindChar(char c) const noexcept;
  /// First position holding a character of `set`; -1 for a null set.
  long FindFirstOfSet(const char* set) const noexcept;
  /// First position holding a character not in `set`; -1 when there is none
  /// (also for an empty string); 0 for a null set.
  long FindSetExclusion(const char* set) const noexcept;
  /// First position of `s`; 0 for a null `s`; an empty `s` gives 0 on a
  /// non-empty string and -1 on an empty one.
  long FindSubString(const char* s) const noexcept;
  /// The tail of the text from the first character found in `set`; empty
  /// when none matches or `set` is null.
  CCString ScanForSet(const char* set) const noexcept;
  /// The next token, delimited by characters of `delims`, as a new string;
  /// empty when there is none, when `delims` or `context` is null.
  /// On an allocated string tokenizing starts at its text (NULs are written
  /// into its buffer after each token; Length() is left as it was); on an
  /// unallocated one it continues the calling thread's last tokenizing. The
  /// tokenized string must stay alive and unchanged until its last token has
  /// been taken. `context` must be non-null; its value is not used.
  CCString FindToken(const char* delims, char** context) noexcept;

  // --- Comparing: negative, 0 or positive (only the sign is meaningful) ---------

  /// strcmp of the text with `s`; -1 for a null `s`.
  int Compare(const char* s) const noexcept;
  /// Case-insensitive compare (both sides folded to lower case under the
  /// current locale); -1 for a null `s`.
  int ICompare(const char* s) const noexcept;
  /// strncmp over n characters; -1 for a null `s`.
  int NCompare(const char* s, unsigned int n) const noexcept;
  /// Case-insensitive compare over n characters; -1 for a null `s`.
  int NICompare(const char* s, unsigned int n) const noexcept;
  /// Collation under the locale named by the language tag `locale`; -1 for a
  /// null `s`.
  int LocCompare(const char* locale, const char* s) const noexcept;

  // --- Extracting: new strings, this one unchanged -----------------------------

  /// The first n characters; the whole text when n >= Length().
  CCString Left(unsigned int n) const noexcept;
  /// The last n characters; empty when n > Length().
  CCString Right(unsigned int n) const noexcept;
  /// At most `count` characters from `start`; empty when start >= Length().
  CCString Mid(unsigned int start, unsigned int count) const noexcept;

  // --- Changing in place ---------------------------------------------------------

  /// Removes leading white space (tab, LF, VT, FF, CR, space); -1 on an
  /// unallocated string.
  long TrimLeft() noexcept;
  /// Removes trailing white space (same set); 0 on an unallocated string.
  long TrimRight() noexcept;
  /// Upper-cases each byte under the current locale; -1 on an unallocated
  /// string. Under a single-byte locale bytes of UTF-8 sequences change too.
  long ToUpper() noexcept;
  /// Lower-cases each byte under the current locale; -1 on an unallocated
  /// string (same caution as ToUpper).
  long ToLower() noexcept;
  /// Every character found in `set` becomes `c`; result 0. A null set changes
  /// nothing. A NUL `c` cuts the text at the first replaced position.
  long ReplaceChars(const char* set, char c) noexcept;
  /// Drops the first character; -1 when the string is empty.
  long RemoveFirstChar() noexcept;
  /// Reverses the characters; -1 on an unallocated string.
  long Reverse() noexcept;

  // --- Conversions ------------------------------------------------------------------

  /// Replaces the text with 2n upper-case hexadecimal digits, high nibble
  /// first. -1 (no change) for a null `bytes` with n > 0; n = 0 gives an
  /// empty text.
  long BinaryToString(const unsigned char* bytes, unsigned int n) noexcept;
  /// Decodes the first 2n characters as hexadecimal pairs into n bytes at
  /// `out`. -1 for a null `out`, a text shorter than 2n characters, or a
  /// character that is not a hexadecimal digit (bytes decoded before it stay).
  long StringToBinary(unsigned char* out, unsigned int n) const noexcept;
  /// Replaces the text with the 32-bit `value` written in `base` (2..36,
  /// digits 0-9 then A-Z, a leading '-' when negative); -1 for other bases.
  long LongToString(long value, unsigned int base) noexcept;
  /// Replaces the text with `value` in fixed notation without superfluous
  /// zeros, always with '.' ("10.0", "-0.5"); infinities and NaN are written
  /// "inf", "-inf", "nan", "-nan". The second argument is ignored.
  long FloatToString(float value, unsigned int unused) noexcept;
  /// The text read as an integer in `base` (as strtol), saturated to the
  /// 32-bit range.
  long ToLong(int base) const noexcept;
  /// The text read as an unsigned integer in `base` (as strtoul) in 32 bits:
  /// 0xFFFFFFFF on overflow; a leading '-' negates modulo 2^32.
  unsigned long ToULong(int base) const noexcept;
  /// The text read as a floating-point number. '.' is always accepted as the
  /// separator; the current locale's separator is accepted too.
  double ToDouble() const noexcept;

  // --- Formatting ------------------------------------------------------------

  /// Replaces the text with `format` formatted (see "Formatting" below), after
  /// checking that the format holds exactly `count` conversions: each run of
  /// '%' of odd length followed by another character counts one ('%%%d' is
  /// one, '%%' none). 0 on success; -1 for a null format, a lone trailing '%'
  /// or another count (the string then unchanged), and -1 when the formatting
  /// fails (the string then holds the text formatted before the failure).
  /// Arguments may point into this string's own text.
  int FormatNVARGS(int count, const char* format, ...) noexcept __attribute__((format(printf, 3, 4)));

 protected:
  /// Makes the string unallocated without releasing anything.
  void Init() noexcept;
  /// Releases an owned buffer, then Init().
  void Free() noexcept;
  /// Makes room for n characters and the terminator: 0, or -1 when the
  /// capacity would reach 2^32 or memory cannot be obtained (then nothing
  /// changed).
  long RatifyBuffer(unsigned int n) noexcept;
  /// Replaces the text with the UTF-8 form of `w`; null empties and releases.
  long ConvertBtoA(const unsigned short* w) noexcept;
  /// Replaces the text with `format` formatted, without counting its
  /// conversions: 0, or -1 for a null format (nothing changed) or when the
  /// formatting fails (the text formatted before the failure kept). Never
  /// pass a literal 0 or NULL as the first argument after the format: it
  /// selects the va_list form.
  int Format(const char* format, ...) noexcept __attribute__((format(printf, 2, 3)));
  /// As above, on an argument list (copied, not consumed).
  int Format(const char* format, va_list args) noexcept __attribute__((format(printf, 2, 0)));

  friend int xvsnprintf(CCString& out, unsigned int limit, const char* format, va_list args) noexcept;

  /// Bytes allocated for the buffer, terminator included; 0 when unallocated.
  uint32_t capacity;
  /// Characters before the terminator.
  uint32_t length;
  /// The text; the shared empty string while unallocated.
  char* buffer;

 private:
  // The library's own helpers: hidden, so the exported members can inline them.
  __attribute__((visibility("hidden"))) long Ratify(uint64_t n) noexcept;
  __attribute__((visibility("hidden"))) long Append(const char* s, size_t k) noexcept;
  __attribute__((visibility("hidden"))) long Assign(const char* s, size_t k, uint64_t room) noexcept;
};

#endif  // __cplusplus

// --- Formatting -------------------------------------------------------------------
//
// The library's printf engine. Conversions "dioxXucsfeEgGpn%" with the flags
// - + space # 0 ', a decimal width, a precision and the modifiers
// hh h l ll L q j z t I64 I32. Arguments are read by their C type on this
// 64-bit platform: no modifier, h, hh and I32 an int; l a long; ll, L, q,
// I64, j, z and t a 64-bit value; e E f g G a double; p, s and n a pointer.
// A width or precision taken from an argument ('*'), a positional argument
// ('1$') or any other character inside a specification makes the call fail.
// '%p' prints the C library's form ("0x1f", "(nil)"); do not store it.
// GCC's -Wpedantic flags '%Ld' (accepted here): write '%lld'.

QX_BEGIN_EXTERN_C

/// Formats into `buffer` of `size` bytes (NUL included): the number of
/// characters produced, with the whole buffer written (the text, then NULs);
/// -1 when the text needs `size` characters or more, when a conversion fails
/// or memory cannot be obtained, and then the buffer is not written. A null
/// buffer or format, or a size of 0, gives -1.
/// Thread safety: keeps no state; safe on any thread.
QX_API int sprintfn(char* buffer, unsigned int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

QX_END_EXTERN_C

#ifdef __cplusplus

/// Replaces the text of `out` with `format` formatted with `args` (copied,
/// not consumed): the number of characters produced when it is below
/// `limit`, else -1 with the text cut to `limit` characters. -1 also for a
/// null format (`out` unchanged), a refused specification, a conversion the
/// C library cannot write or whose result exceeds its scratch space (more
/// than max(4096, the estimate from the specification) characters), or
/// memory that cannot be obtained; `out` then holds the text formatted
/// before the failure. The count includes a %c of NUL, which ends the text
/// there. `out` is allocated afterwards (at least 128 bytes); arguments may
/// point into its text. Ordinary formats allocate nothing beyond `out`.
QX_API int xvsnprintf(CCString& out, unsigned int limit, const char* format, va_list args) noexcept
    __attribute__((format(printf, 3, 0)));

#endif  // __cplusplus

#ifdef __cplusplus

// --- CWString -------------------------------------------------------------------

/// The owning, growable string of 16-bit units (UTF-16 text). It follows
/// CCString's rules: always terminated by a 0 unit, capacity (in units) a
/// power of two of at least 16 that never shrinks, an unallocated state that
/// points at a shared read-only empty text, 0/-1 results with the string
/// unchanged after a failure. A character beyond U+FFFF is a surrogate pair
/// and counts two. 8-bit text given to it is read as UTF-8.
/// Thread safety: none; as CCString.
class QX_API CWString : public ValidityChecker {
 public:
  // --- Construction, assignment, access ------------------------------------

  /// An unallocated empty string.
  CWString() noexcept;
  /// A copy of the 16-bit text `s`; null gives an unallocated string.
  CWString(const unsigned short* s) noexcept;
  /// A copy; it owns a buffer even for an empty text (memory permitting).
  CWString(const CWString& other) noexcept;
  /// The UTF-8 text `s` decoded; null gives an unallocated string. Decoding
  /// stops at a sequence the decoder refuses; the units before it are kept.
  CWString(const char* s) noexcept;
  /// The CCString's text decoded; an unallocated CCString gives an
  /// unallocated string.
  CWString(const CCString& s) noexcept;
  /// Releases the buffer.
  ~CWString() override;

  CWString& operator=(const unsigned short* s) noexcept;
  CWString& operator=(const CWString& other) noexcept;
  CWString& operator=(const char* s) noexcept;
  CWString& operator=(const CCString& s) noexcept;

  /// The buffer, or null when unallocated.
  unsigned short* GetPointer() const noexcept { return capacity == 0 ? nullptr : buffer; }
  /// The text, never null.
  operator const unsigned short*() const noexcept { return buffer; }
  /// Units before the terminator.
  unsigned int Length() const noexcept { return length; }
  /// buffer[i] when i is below the capacity, else 0.
  unsigned short GetCharAt(unsigned int i) const noexcept { return i < capacity ? buffer[i] : 0; }
  /// As CCString::SetCharAt, with units.
  long SetCharAt(unsigned short c, unsigned int i) noexcept;

  // --- Copying, searching, comparing ----------------------------------------

  /// Replaces the text with `s` (which may lie inside this string); null
  /// empties and releases (0); -1 when memory cannot be obtained.
  long Copy(const unsigned short* s) noexcept;
  /// First index of `c`; -1 when absent or for c = 0.
  long FindChar(unsigned short c) const noexcept;
  /// First index holding a unit of `set`; -1 when none or for a null set.
  long FindFirstOfSet(const unsigned short* set) const noexcept;
  /// Unit-by-unit comparison (negative, 0, positive); -1 for a null `s`.
  int Compare(const unsigned short* s) const noexcept;
  /// Collation under the locale named by the wide language tag `locale`;
  /// -1 for a null `s`. Until the locale functions are linked in, the
  /// current locale's collation decides (and, when memory for it is short,
  /// Compare does).
  int LocCompare(const unsigned short* locale, const unsigned short* s) const noexcept;
  /// Copies text and terminator when `size` (units) > Length(); else, or for
  /// a null `dst`, -1 with nothing written.
  long CopyIntoBuffer(unsigned short* dst, unsigned int size) const noexcept;

  // --- Numbers and trimming -------------------------------------------------

  /// The leading ASCII units read as an integer in `base` (as strtol),
  /// saturated to the 32-bit range.
  long ToLong(int base) const noexcept;
  /// As CCString::ToULong on the leading ASCII units.
  unsigned long ToULong(int base) const noexcept;
  /// As CCString::ToDouble on the leading ASCII units.
  double ToDouble() const noexcept;
  /// Removes leading white space (units 9-13 and 32); -1 when unallocated.
  long TrimLeft() noexcept;
  /// Removes trailing white space (same set; 0x3000 is not in it); 0 when
  /// unallocated.
  long TrimRight() noexcept;

 protected:
  void Init() noexcept;
  void Free() noexcept;
  /// Room for n units and the terminator: 0, or -1 (nothing changed).
  long RatifyBuffer(unsigned int units) noexcept;
  /// Replaces the text with the UTF-16 form of the UTF-8 `s`; null empties
  /// and releases. 0 also when decoding stopped early (see the constructor).
  long ConvertBtoA(const char* s) noexcept;

  /// Units allocated, terminator included; 0 when unallocated.
  uint32_t capacity;
  /// Units before the terminator.
  uint32_t length;
  /// The text; the shared empty text while unallocated.
  unsigned short* buffer;

 private:
  __attribute__((visibility("hidden"))) long Assign(const unsigned short* s, size_t k) noexcept;
};

// --- C8String -------------------------------------------------------------------

/// A second owning 8-bit string with a subset of CCString's operations; each
/// behaves exactly as CCString's of the same name. Wide text is held as UTF-8.
/// Thread safety: none; as CCString.
class QX_API C8String : public ValidityChecker {
 public:
  C8String() noexcept;
  /// A copy of `s`; null gives an unallocated string.
  C8String(const char* s) noexcept;
  /// A copy that owns a buffer even for an empty text.
  C8String(const C8String& other) noexcept;
  /// `w` as UTF-8; null gives an unallocated string.
  C8String(const unsigned short* w) noexcept;
  /// The wide string's text as UTF-8; unallocated gives unallocated.
  C8String(const CWString& w) noexcept;
  ~C8String() override;

  C8String& operator=(const char* s) noexcept;
  C8String& operator=(const C8String& other) noexcept;
  C8String& operator=(const unsigned short* w) noexcept;
  C8String& operator=(const CWString& w) noexcept;

  char* GetPointer() const noexcept { return capacity == 0 ? nullptr : buffer; }
  operator const char*() const noexcept { return buffer; }
  unsigned int Length() const noexcept { return length; }
  char GetCharAt(unsigned int i) const noexcept { return i < capacity ? buffer[i] : '\0'; }
  long SetCharAt(char c, unsigned int i) noexcept;
  long Copy(const char* s) noexcept;
  long FindChar(char c) const noexcept;
  long FindFirstOfSet(const char* set) const noexcept;
  int Compare(const char* s) const noexcept;
  int LocCompare(const char* locale, const char* s) const noexcept;
  long ToLong(int base) const noexcept;
  unsigned long ToULong(int base) const noexcept;
  double ToDouble() const noexcept;
  long TrimLeft() noexcept;
  long TrimRight() noexcept;
  long CopyIntoBuffer(char* dst, unsigned int size) const noexcept;

 protected:
  void Init() noexcept;
  void Free() noexcept;
  long RatifyBuffer(unsigned int n) noexcept;
  /// The UTF-8 form of `w`; null empties and releases; -1 when the text
  /// would need more than 0xFFFFFFFE bytes or memory is short (unchanged).
  long ConvertBtoA(const unsigned short* w) noexcept;

  uint32_t capacity;
  uint32_t length;
  char* buffer;
};

// --- CCStringConstPtr -----------------------------------------------------------

/// CCString's read-only operations on text someone else owns. The view
/// records the pointer and its strlen when set; the text must stay alive and
/// unchanged while viewed. It never allocates, changes or frees the text.
/// Thread safety: none; as CCString.
class QX_API CCStringConstPtr : public ValidityChecker {
 public:
  /// Views nothing.
  CCStringConstPtr() noexcept;
  /// Views `s`; null views nothing.
  CCStringConstPtr(const char* s) noexcept;
  CCStringConstPtr(const CCStringConstPtr& other) noexcept;
  /// Forgets the text; frees nothing.
  ~CCStringConstPtr() override;
  CCStringConstPtr& operator=(const char* s) noexcept;
  CCStringConstPtr& operator=(const CCStringConstPtr& other) noexcept;

  /// Views `s` (null views nothing); always 0.
  long Copy(const char* s) noexcept;
  /// The viewed text (its own pointer, even for an empty text), or null when
  /// nothing is viewed.
  const char* GetPointer() const noexcept;
  /// The viewed text, never null.
  operator const char*() const noexcept { return buffer; }
  unsigned int Length() const noexcept { return length; }
  /// text[i] for i below the length, else 0.
  char GetCharAt(unsigned int i) const noexcept { return i < length ? buffer[i] : '\0'; }
  /// A view of the tail starting at the first character of `set`; nothing
  /// when none matches; a view of an empty text for a null set.
  CCStringConstPtr ScanForSet(const char* set) const noexcept;

  // The following behave exactly as CCString's of the same names.
  long FindChar(char c) const noexcept;
  long RevFindChar(char c) const noexcept;
  long FindFirstOfSet(const char* set) const noexcept;
  long FindSetExclusion(const char* set) const noexcept;
  long FindSubString(const char* s) const noexcept;
  int Compare(const char* s) const noexcept;
  int ICompare(const char* s) const noexcept;
  int NCompare(const char* s, unsigned int n) const noexcept;
  int NICompare(const char* s, unsigned int n) const noexcept;
  int LocCompare(const char* locale, const char* s) const noexcept;
  long ToLong(int base) const noexcept;
  unsigned long ToULong(int base) const noexcept;
  double ToDouble() const noexcept;
  long CopyIntoBuffer(char* dst, unsigned int size) const noexcept;

 protected:
  /// Always -1: a view cannot grow.
  long RatifyBuffer(unsigned int n) noexcept;
  /// Both make the view view nothing.
  void Init() noexcept;
  void Free() noexcept;

  /// The length while a text is viewed; 0 when nothing is.
  uint32_t capacity;
  uint32_t length;
  const char* buffer;
};

// --- CCStringTokenizer ----------------------------------------------------------

/// Hands out the tokens of its own copy of a text, strtok style: runs of
/// delimiters are skipped, so no token is empty; with no delimiters the rest
/// of the text is one token; new delimiters apply from the next token on.
/// Each tokenizer keeps its own position, so several may be used in turn on
/// one thread, and none disturbs CCString::FindToken or xStrtok.
/// Thread safety: none; one tokenizer belongs to one thread at a time.
class QX_API CCStringTokenizer : public ValidityChecker {
 public:
  /// Copies `text` (null: an empty text); no delimiters.
  explicit CCStringTokenizer(const char* text) noexcept;
  /// Copies the text and the delimiters (null: none). When memory for a
  /// copy cannot be obtained, the tokenizer yields no token.
  CCStringTokenizer(const char* text, const char* delimiters) noexcept;
  ~CCStringTokenizer() override;
  CCStringTokenizer(const CCStringTokenizer&) = delete;  // its position points into its own text
  CCStringTokenizer& operator=(const CCStringTokenizer&) = delete;

  /// Replaces the delimiter set (null empties it): 1, or 0 when memory
  /// cannot be obtained (the old set then stays).
  int SetDelimiter(const char* delimiters) noexcept;
  /// The next token into `token`: 1 when one was found; 0 with `token` empty
  /// when none is left (or memory for the token cannot be obtained).
  int GetNextToken(CCString& token) noexcept;
  /// SetDelimiter(delimiters), then GetNextToken(token); 0 when the
  /// delimiters cannot be set.
  int GetNextToken(CCString& token, const char* delimiters) noexcept;

 protected:
  CCString text;
  CCString delimiters;
  /// The position inside `text` where the next token search starts.
  char* context;
  /// 1 until the first token has been asked for.
  int first;
};

// --- Serialisable strings ---------------------------------------------------------
//
// One record per string: a 4-byte little-endian signed count, then count
// bytes: the characters and their terminator (length + 1 bytes for the 8-bit
// classes, 2 x length + 2 for the wide class, units least significant byte
// first). An empty string is count 1 and a NUL (wide: count 2, two zeros).
// Loading: a count below 1 succeeds and changes nothing; otherwise the text
// is taken up to the first terminator among the bytes (all of them when none
// is there; a wide record's odd last byte is dropped). A load that fails (a
// short record, a file error, memory) leaves the string exactly as it was.
// Loading never allocates much more than the record holds, whatever its
// count claims.

class DArchive;

/// CCString that stores itself in and loads itself from a DArchive.
class QX_API CCStringSerialize : public CCString {
 public:
  CCStringSerialize() noexcept = default;
  CCStringSerialize(const char* s) noexcept : CCString(s) {}
  CCStringSerialize(const CCStringSerialize& other) noexcept = default;
  ~CCStringSerialize() override;
  CCStringSerialize& operator=(const CCStringSerialize& other) noexcept = default;
  using CCString::operator=;
  /// Stores or loads the record as the archive's mode says: 1, or 0 on any
  /// failure.
  int Serialize(DArchive& archive) noexcept;
};

/// C8String that stores itself in and loads itself from a DArchive.
class QX_API C8StringSerialize : public C8String {
 public:
  C8StringSerialize() noexcept = default;
  C8StringSerialize(const char* s) noexcept : C8String(s) {}
  C8StringSerialize(const C8StringSerialize& other) noexcept = default;
  ~C8StringSerialize() override;
  C8StringSerialize& operator=(const C8StringSerialize& other) noexcept = default;
  using C8String::operator=;
  /// As CCStringSerialize::Serialize.
  int Serialize(DArchive& archive) noexcept;
};

/// CWString that stores itself in and loads itself from a DArchive.
class QX_API CWStringSerialize : public CWString {
 public:
  CWStringSerialize() noexcept = default;
  CWStringSerialize(const unsigned short* s) noexcept : CWString(s) {}
  CWStringSerialize(const CWStringSerialize& other) noexcept = default;
  ~CWStringSerialize() override;
  CWStringSerialize& operator=(const CWStringSerialize& other) noexcept = default;
  using CWString::operator=;
  /// As CCStringSerialize::Serialize, with 16-bit units.
  int Serialize(DArchive& archive) noexcept;
};

#endif  // __cplusplus
