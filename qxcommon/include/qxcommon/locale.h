// qxcommon/include/qxcommon/locale.h — language tags and locale-aware text.
//
// Callers name languages with short tags ("en-us", "fr", "de-ch"). Each
// function here maps the tag to a runtime locale, runs one operation
// (date formatting, collation, a character class) under it, and leaves the
// locale as it found it. A null or empty tag means the system default
// locale (the LANG / LC_* settings of the environment).
//
// Mapping a tag:
//   1. The locale file "qxlocale.ini" in the executable's directory, read
//      through the settings cache (<qxcommon/config.h>): section "windows",
//      key = the tag, value = the locale name (for example
//      "fr=fr_CH.UTF-8"). An empty value selects the system default.
//   2. Otherwise the built-in table, tags compared without regard to case:
//        zh, zh-cn  zh_CN.UTF-8     fr, fr-be, fr-ca, fr-ch  fr_FR, fr_BE ...
//        zh-tw      zh_TW.UTF-8     de, de-at, de-ch   de_DE, de_AT, de_CH
//        cs cs_CZ   da da_DK        el el_GR   hu hu_HU   is is_IS
//        nl nl_NL   nl-be nl_BE     it it_IT   it-ch it_CH   ja ja_JP
//        en en_US   en-us en_US     ko ko_KR   no, no-bok nb_NO
//        en-au en_AU  en-ca en_CA   no-nyn nn_NO  pl pl_PL  pt pt_PT
//        en-nz en_NZ  en-gb en_GB   pt-br pt_BR   ru ru_RU  sk sk_SK
//        fi fi_FI   sv sv_SE        es es_ES   es-mx es_MX   tr tr_TR
//      every name with the ".UTF-8" code set.
//   3. Otherwise the system default. The tag is recorded once per process
//      as "tag=" in section "xxxxxx" of the locale file (nothing reads that
//      section; it lists the languages asked for), but only a tag of 1 to 32
//      letters, digits, '-' and '_'; other tags are never written, so text
//      from a client cannot add lines of its own to the file. At most 256
//      tags are recorded per process. The executable's directory is often
//      read-only; recording then fails silently.
// Before the library's start-up and after its clean-up there is no locale
// file: step 1 is skipped. A change to the locale file written through the
// settings cache is seen by the next call of every thread; one made behind
// its back (another program, an editor) by every call that starts a tenth
// of a second after it.
//
// A locale that is not installed runs the operation under the system
// default. No function here changes the process locale or what any other
// thread sees: the operation runs under a locale object made the calling
// thread's own for its duration (the thread's previous locale is put back on
// every way out).
//
// Under UTF-8 locales no byte of 0x80 and above is a letter (each is part of
// a multibyte character); the 8-bit code pages of other systems made 'é' a
// letter. The character-class functions therefore give 0 for such bytes
// under the built-in table's names.
//
// Thread safety: every function may be called from any thread at once.
#pragma once

#include <time.h>

#include <qxcommon/frame.h>

QX_BEGIN_EXTERN_C

/// `time` formatted with the UTF-8 `format` (strftime conversions) in the
/// language of `tag`, as UTF-8 text into `out` (`size` bytes counting the
/// NUL); the result is its length. `out` must have room for three times the
/// locale's 8-bit text and its NUL (the worst case of its UTF-8 form), else
/// the result is 0. 0 also for a null `out`, `format` or `time`, for `size`
/// 0 (nothing written), for text that does not fit or is empty (`out` then
/// holds an empty text), and when memory is short.
QX_API unsigned int locale_strftime(const char* tag, char* out, unsigned int size,
                                    const char* format, const struct tm* time);

/// The date `date` ("YYYYMMDD"; characters after the eighth ignored)
/// formatted as locale_strftime does, at midnight local time. A day beyond
/// the month's end rolls over ("20030229" is 1 March 2003). When the text is
/// shorter than 8 characters, or the year is outside 1980-2050, the month
/// outside 1-12 or the day outside 1-31, `date` is copied into `out`
/// unchanged (cut to size - 1). Nothing is written when `date`, `format` or
/// `out` is null or `size` is 0.
QX_API void FormatTamoDate(const char* tag, char* out, unsigned int size, const char* date,
                           const char* format);

/// strcoll of `s1` and `s2` in the language of `tag`: below 0, 0 or above 0.
/// A null string sorts before any other; two nulls compare equal.
QX_API int locale_strcoll(const char* tag, const char* s1, const char* s2);

/// wcscoll of the UTF-16 texts `s1` and `s2` in the language of the UTF-16
/// `tag` (a lone surrogate counts as U+FFFD). Null strings as locale_strcoll.
QX_API int locale_wcscoll(const unsigned short* tag, const unsigned short* s1,
                          const unsigned short* s2);

/// isalnum / isalpha / isupper of `ch` in the language of `tag`, non-zero
/// when it holds. `ch` is a byte: -128..-2 are taken as the bytes 0x80..0xFE
/// (a signed char passed as it is), -1 is EOF; anything outside -128..255
/// gives 0.
QX_API int locale_isalnum(const char* tag, int ch);
QX_API int locale_isalpha(const char* tag, int ch);
QX_API int locale_isupper(const char* tag, int ch);

/// The locale step of the library's start-up: sets the process locale to
/// the system default (setlocale(LC_ALL, ""), so the decimal separator of
/// printf and strtod follows LANG for the whole host: "1,5" under German)
/// and finds the locale file. Always 1: when the executable's directory
/// cannot be found the functions work without a locale file.
QX_API int LocaleStartup(void);

/// The locale step of the library's clean-up: forgets the locale file and
/// the recorded tags, and frees the opened locales (waiting for operations
/// still running on other threads). 1.
QX_API int LocaleCleanup(void);

QX_END_EXTERN_C

#ifdef __cplusplus
class CCString;

/// Sets the process locale to the system default and stores its name in
/// `out` (glibc joins differing categories as "LC_CTYPE=...;LC_NUMERIC=...").
/// 1 when the name is not empty; 0 when it is, or before the library's
/// start-up (`out` then untouched).
QX_API int locale_getlocale(CCString& out);
#endif
