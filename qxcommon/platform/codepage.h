// qxcommon/platform/codepage.h — code-page conversion between 16-bit units
// and 8-bit code pages, with the results of the Windows functions the
// library's interface was designed around.
//
// The ANSI code page (CP_ACP) is the iconv name in the environment variable
// QXCOMMON_ACP when it is set and not empty, else the codeset of the calling
// thread's locale (nl_langinfo(CODESET)): UTF-8 on most systems,
// ISO-8859-1 and others under such locales, ANSI_X3.4-1968 under "C".
// CP_UTF8 is UTF-8; any other number n is the iconv name "CPn". CP1252 (also
// spelled WINDOWS-1252) is converted by the layer itself, so that every byte
// maps as the Windows table has it (0x81, 0x8D, 0x8F, 0x90 and 0x9D to the
// control characters of the same value).
#pragma once

#include <qxcommon/platform_types.h>

namespace qx::platform {

/// Converts `srclen` units of `src` (-1: through its 0 unit, which is then
/// converted and counted too) to the code page into `dst` of `dstsize`
/// bytes. Characters the page cannot hold, and lone surrogates, become '?'.
/// The number of bytes written; with dstsize 0 nothing is written and the
/// number needed is returned. 0 when `dst` is too small (its contents are
/// then undefined), for a null `src`, a negative `dstsize`, srclen 0 or
/// below -1, or a code page iconv does not know.
[[nodiscard]] int WideCharToMultiByte(unsigned codepage, const WCHAR16* src, int srclen, char* dst,
                                      int dstsize) noexcept;

/// Converts `srclen` bytes of `src` (-1: through its NUL, which is counted)
/// from the code page into `dst` of `dstsize` units. Bytes that are not
/// valid in the page become U+FFFD. Results as for WideCharToMultiByte.
[[nodiscard]] int MultiByteToWideChar(unsigned codepage, const char* src, int srclen, WCHAR16* dst,
                                      int dstsize) noexcept;

/// The iconv name that `codepage` stands for now, written into `out` (of
/// `size` bytes, NUL-terminated, cut when longer).
void CodepageName(unsigned codepage, char* out, unsigned size) noexcept;

}  // namespace qx::platform
