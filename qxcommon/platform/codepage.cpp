// qxcommon/platform/codepage.cpp — code pages through iconv.
//
// iconv refuses what the Windows functions replace, so each refusal is
// turned into the replacement here:
//   - a character the page cannot hold, or a lone surrogate, on the way out:
//     one '?' (a surrogate pair counts as one character), then go on
//   - a byte sequence the page does not define, on the way in: U+FFFD for
//     its first byte, then go on with the next byte
//   - a multibyte sequence cut by the end of the input: one replacement
// A too-small output fails the whole call (result 0), as Windows does; an
// output size of 0 counts without writing.
//
// Opening a converter costs far more than converting a line, so each thread
// keeps the pair of converters for the last code page it used.
#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace qx::platform {
namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char* kUnits = "UTF-16LE";
#else
constexpr const char* kUnits = "UTF-16BE";
#endif

const iconv_t kNone = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));

struct Converters {
  char name[64] = {0};
  iconv_t to_page = kNone;
  iconv_t to_units = kNone;

  void Close() noexcept {
    if (to_page != kNone) iconv_close(to_page);
    if (to_units != kNone) iconv_close(to_units);
    to_page = to_units = kNone;
  }
  ~Converters() { Close(); }

  // The converter for `page`, opened on first use; kNone when iconv does not
  // know the page.
  iconv_t Get(const char* page, bool out) noexcept {
    if (strlen(page) >= sizeof name) return kNone;
    if (strcmp(page, name) != 0) {
      Close();
      strcpy(name, page);
    }
    iconv_t& cd = out ? to_page : to_units;
    if (cd == kNone) cd = out ? iconv_open(page, kUnits) : iconv_open(kUnits, page);
    if (cd != kNone) iconv(cd, nullptr, nullptr, nullptr, nullptr);  // initial shift state
    return cd;
  }
};

thread_local Converters t_converters;

// Windows-1252 bytes 0x80..0x9F; the five the standard leaves undefined map
// to the control characters of the same value.
constexpr WCHAR16 kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsCp1252(const char* name) noexcept {
  return strcasecmp(name, "CP1252") == 0 || strcasecmp(name, "WINDOWS-1252") == 0 ||
         strcasecmp(name, "MS-ANSI") == 0;
}

bool IsHigh(unsigned u) noexcept { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(unsigned u) noexcept { return u >= 0xDC00 && u <= 0xDFFF; }

size_t WideLen(const WCHAR16* s) noexcept {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Collects output into the caller's buffer, or counts it when there is none.
template <class Unit>
class Sink {
 public:
  Sink(Unit* dst, int dstsize) noexcept : dst_(dst), size_(static_cast<size_t>(dstsize)), query_(dstsize == 0) {}
  bool Put(Unit u) noexcept {
    if (!query_) {
      if (n_ >= size_) return false;
      dst_[n_] = u;
    }
    ++n_;
    return true;
  }
  int Result() const noexcept { return n_ > INT_MAX ? 0 : static_cast<int>(n_); }

 private:
  Unit* dst_;
  size_t size_;
  bool query_;
  size_t n_ = 0;
};

int Cp1252Out(const WCHAR16* src, size_t units, char* dst, int dstsize) noexcept {
  Sink<char> out(dst, dstsize);
  for (size_t i = 0; i < units; ++i) {
    const unsigned u = src[i];
    int byte = -1;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      byte = static_cast<int>(u);
    } else {
      for (int k = 0; k < 32; ++k) {
        if (kCp1252High[k] == u) byte = 0x80 + k;
      }
    }
    if (byte < 0) {
      byte = '?';
      if (IsHigh(u) && i + 1 < units && IsLow(src[i + 1])) ++i;
    }
    if (!out.Put(static_cast<char>(byte))) return 0;
  }
  return out.Result();
}

int Cp1252In(const unsigned char* src, size_t bytes, WCHAR16* dst, int dstsize) noexcept {
  Sink<WCHAR16> out(dst, dstsize);
  for (size_t i = 0; i < bytes; ++i) {
    const unsigned b = src[i];
    const WCHAR16 u = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : static_cast<WCHAR16>(b);
    if (!out.Put(u)) return 0;
  }
  return out.Result();
}

// Runs iconv over the whole input into `out`, putting `replacement` for each
// refused character; `skip` tells how many input bytes that character spans.
template <class Unit, class Skip>
int Drive(iconv_t cd, const char* in, size_t inbytes, Unit* dst, int dstsize, Unit replacement,
          Skip skip) noexcept {
  const bool query = dstsize == 0;
  char scratch[512];
  size_t counted = 0;  // bytes produced into scratch buffers already dropped
  char* base = query ? scratch : reinterpret_cast<char*>(dst);
  const size_t room = query ? sizeof scratch : static_cast<size_t>(dstsize) * sizeof(Unit);
  char* op = base;
  size_t ol = room;
  char* ip = const_cast<char*>(in);
  size_t il = inbytes;
  bool flushing = false;
  for (;;) {
    const size_t r = flushing ? iconv(cd, nullptr, nullptr, &op, &ol) : iconv(cd, &ip, &il, &op, &ol);
    if (r != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;  // the input is consumed; write any closing shift sequence
      continue;
    }
    const int err = errno;
    if (err == E2BIG || ((err == EILSEQ || err == EINVAL) && ol < sizeof(Unit))) {
      if (!query) return 0;
      counted += static_cast<size_t>(op - base);
      op = base;
      ol = room;
      if (err == E2BIG) continue;
    }
    if (err == EILSEQ || err == EINVAL) {
      memcpy(op, &replacement, sizeof(Unit));
      op += sizeof(Unit);
      ol -= sizeof(Unit);
      const size_t n = err == EINVAL ? il : skip(ip, il);
      ip += n;
      il -= n;
      continue;
    }
    return 0;
  }
  const size_t total = (counted + static_cast<size_t>(op - base)) / sizeof(Unit);
  return total > INT_MAX ? 0 : static_cast<int>(total);
}

}  // namespace

void CodepageName(unsigned codepage, char* out, unsigned size) noexcept {
  if (out == nullptr || size == 0) return;
  const char* name = nullptr;
  char number[16];
  if (codepage == CP_ACP) {
    const char* env = getenv("QXCOMMON_ACP");
    name = env != nullptr && env[0] != '\0' ? env : nl_langinfo(CODESET);
  } else if (codepage == CP_UTF8) {
    name = "UTF-8";
  } else {
    snprintf(number, sizeof number, "CP%u", codepage);
    name = number;
  }
  snprintf(out, size, "%s", name);
}

int WideCharToMultiByte(unsigned codepage, const WCHAR16* src, int srclen, char* dst, int dstsize) noexcept {
  if (src == nullptr || dstsize < 0 || srclen == 0 || srclen < -1 || (dstsize > 0 && dst == nullptr)) return 0;
  const size_t units = srclen == -1 ? WideLen(src) + 1 : static_cast<size_t>(srclen);
  char page[64];
  CodepageName(codepage, page, sizeof page);
  if (IsCp1252(page)) return Cp1252Out(src, units, dst, dstsize);
  iconv_t cd = t_converters.Get(page, true);
  if (cd == kNone) return 0;
  auto skip = [](const char* p, size_t left) -> size_t {
    WCHAR16 u[2];
    memcpy(&u[0], p, 2);
    if (IsHigh(u[0]) && left >= 4) {
      memcpy(&u[1], p + 2, 2);
      if (IsLow(u[1])) return 4;
    }
    return 2;
  };
  return Drive<char>(cd, reinterpret_cast<const char*>(src), units * 2, dst, dstsize, '?', skip);
}

int MultiByteToWideChar(unsigned codepage, const char* src, int srclen, WCHAR16* dst, int dstsize) noexcept {
  if (src == nullptr || dstsize < 0 || srclen == 0 || srclen < -1 || (dstsize > 0 && dst == nullptr)) return 0;
  const size_t bytes = srclen == -1 ? strlen(src) + 1 : static_cast<size_t>(srclen);
  char page[64];
  CodepageName(codepage, page, sizeof page);
  if (IsCp1252(page)) return Cp1252In(reinterpret_cast<const unsigned char*>(src), bytes, dst, dstsize);
  iconv_t cd = t_converters.Get(page, false);
  if (cd == kNone) return 0;
  auto skip = [](const char*, size_t) -> size_t { return 1; };
  return Drive<WCHAR16>(cd, src, bytes, dst, dstsize, static_cast<WCHAR16>(0xFFFD), skip);
}

}  // namespace qx::platform
