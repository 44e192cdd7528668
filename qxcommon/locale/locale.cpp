// qxcommon/locale/locale.cpp — language tags and locale-aware text.
//
// Every operation takes its tag's locale object (locale/tag_locale.h: mapped
// under the locale lock, which guards the locale file path and the set of
// recorded tags, or remembered from the thread's last calls) and runs under
// it without any lock, through the C library's *_l functions or as the
// thread's own locale, so threads formatting in different languages never
// wait for each other and never see each other's locale.
//
// Bad input:
//   - null strings, times and buffers: the documented 0 / nothing written
//   - a tag with characters a settings file cannot hold safely: looked up,
//     never recorded
//   - strftime output that does not fit: an empty text and 0 (the C library
//     leaves the array's contents undefined then)
#include <qxcommon/locale.h>

#include <ctype.h>
#include <limits.h>
#include <stdint.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>

#include <qxcommon/codecs.h>
#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/strings.h>
#include <qxcommon/system.h>

#include "frame/memory.h"
#include "locale/locale_map.h"
#include "locale/tag_locale.h"
#include "platform/locales.h"
#include "threads/global_lock.h"

namespace qx::locale {
namespace {

struct Row {
  const char* tag;
  const char* name;
};

// The first matching row wins; the order keeps that of the languages'
// Windows names, so a file written for those maps the same tags.
constexpr Row kBuiltIn[] = {
    {"zh", "zh_CN.UTF-8"},     {"zh-cn", "zh_CN.UTF-8"},  {"zh-tw", "zh_TW.UTF-8"},
    {"cs", "cs_CZ.UTF-8"},     {"da", "da_DK.UTF-8"},     {"nl-be", "nl_BE.UTF-8"},
    {"nl", "nl_NL.UTF-8"},     {"en-au", "en_AU.UTF-8"},  {"en-ca", "en_CA.UTF-8"},
    {"en", "en_US.UTF-8"},     {"en-nz", "en_NZ.UTF-8"},  {"en-gb", "en_GB.UTF-8"},
    {"en-us", "en_US.UTF-8"},  {"fi", "fi_FI.UTF-8"},     {"fr-be", "fr_BE.UTF-8"},
    {"fr-ca", "fr_CA.UTF-8"},  {"fr", "fr_FR.UTF-8"},     {"ru", "ru_RU.UTF-8"},
    {"es", "es_ES.UTF-8"},     {"sv", "sv_SE.UTF-8"},     {"fr-ch", "fr_CH.UTF-8"},
    {"de-at", "de_AT.UTF-8"},  {"de", "de_DE.UTF-8"},     {"de-ch", "de_CH.UTF-8"},
    {"el", "el_GR.UTF-8"},     {"hu", "hu_HU.UTF-8"},     {"is", "is_IS.UTF-8"},
    {"it", "it_IT.UTF-8"},     {"it-ch", "it_CH.UTF-8"},  {"ja", "ja_JP.UTF-8"},
    {"ko", "ko_KR.UTF-8"},     {"no-bok", "nb_NO.UTF-8"}, {"no", "nb_NO.UTF-8"},
    {"no-nyn", "nn_NO.UTF-8"}, {"pl", "pl_PL.UTF-8"},     {"pt-br", "pt_BR.UTF-8"},
    {"pt", "pt_PT.UTF-8"},     {"sk", "sk_SK.UTF-8"},     {"es-mx", "es_MX.UTF-8"},
    {"tr", "tr_TR.UTF-8"},
};

constexpr const char kNotFound[] = "-no-locale-found-";
constexpr int kMaxRecorded = 256;

GlobalLock g_locale_lock;
// Guarded by g_locale_lock.
char g_file[MAX_PATH + 16] = "";
bool g_started = false;
CCStringNoCaseHashTable* g_recorded = nullptr;

// Tags a settings file carries back unchanged and that cannot form lines of
// their own.
bool Recordable(const char* tag) {
  size_t n = 0;
  for (const char* p = tag; *p != '\0'; ++p, ++n) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (n == 32 || !(isalnum(c) != 0 || c == '-' || c == '_')) return false;
  }
  return n > 0;
}

// Lock held. Writes the tag once per process; the "tmp" write and delete
// touch section "windows" so that a file created here has both sections.
void Record(const char* tag) {
  if (g_file[0] == '\0' || !Recordable(tag)) return;
  if (g_recorded == nullptr) {
    g_recorded = qx::New<CCStringNoCaseHashTable>(7, 0.75f);
    if (g_recorded == nullptr) return;
  }
  if (g_recorded->Get(tag) != nullptr || g_recorded->Size() >= kMaxRecorded) return;
  if (g_recorded->Add(tag, "") != CBR_SUCCESS) {
    g_recorded->SetState(CBR_SUCCESS);
    return;
  }
  (void)xWritePrivateProfileString("xxxxxx", tag, "", g_file);
  (void)xWritePrivateProfileString("windows", "tmp", "tmp", g_file);
  (void)xWritePrivateProfileString("windows", "tmp", nullptr, g_file);
}

// Lock held. The file's entry for `tag` into `out`; false when there is
// none or no file can be read (the cache absent, before start-up).
bool FromFile(const char* tag, char* out, size_t cap) {
  if (g_file[0] == '\0') return false;
  char value[128];
  const unsigned long n = xGetPrivateProfileString("windows", tag, kNotFound, value, sizeof value, g_file);
  if (n == 0) {
    // An empty entry and an absent cache both read as "": only the cache
    // answers a names query with at least one byte.
    char probe[4];
    if (xGetPrivateProfileString("windows", nullptr, "", probe, sizeof probe, g_file) == 0) return false;
  } else if (strcmp(value, kNotFound) == 0) {
    return false;
  }
  StrNCpyIntoBuf(out, value, cap - 1, cap);
  return true;
}

}  // namespace

bool MapLanguageTag(const char* tag, char* out, size_t cap) noexcept {
  if (cap == 0) return false;
  out[0] = '\0';
  if (tag == nullptr || *tag == '\0') return false;
  GlobalLockGuard guard(g_locale_lock);
  if (FromFile(tag, out, cap)) return true;
  for (const Row& r : kBuiltIn) {
    if (strcasecmp(r.tag, tag) == 0) {
      StrNCpyIntoBuf(out, r.name, cap - 1, cap);
      return true;
    }
  }
  Record(tag);
  return false;
}

const char* LocaleFilePath() noexcept { return g_file; }

int BuiltInCount() noexcept { return static_cast<int>(sizeof kBuiltIn / sizeof kBuiltIn[0]); }

namespace {

// `loc` made the thread's locale for the object's lifetime.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t loc) noexcept : previous_(uselocale(loc)) {}
  ~ThreadLocale() { uselocale(previous_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous_;
};

int ClassOf(const char* tag, int ch, int (*test)(int, locale_t)) {
  if (ch < -128 || ch > 255) return 0;
  if (ch < -1) ch = static_cast<unsigned char>(ch);
  TagLocale loc(tag);
  if (loc.handle() == LC_GLOBAL_LOCALE) {
    // The *_l functions take no LC_GLOBAL_LOCALE; the thread's locale may.
    ThreadLocale thread(LC_GLOBAL_LOCALE);
    return test(ch, static_cast<locale_t>(nullptr)) != 0 ? 1 : 0;
  }
  return test(ch, loc.handle()) != 0 ? 1 : 0;
}

// UTF-16 to wchar_t (UTF-32), pairs combined, lone surrogates U+FFFD.
size_t Utf16Length(const unsigned short* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

void Utf16ToWide(const unsigned short* s, wchar_t* out) {
  size_t o = 0;
  for (size_t i = 0; s[i] != 0; ++i) {
    const unsigned int u = s[i];
    if (u >= 0xD800 && u <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      out[o++] = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      out[o++] = static_cast<wchar_t>(0xFFFD);
    } else {
      out[o++] = static_cast<wchar_t>(u);
    }
  }
  out[o] = 0;
}

// A wide copy on the stack for short texts, from the memory seam otherwise.
class WideText {
 public:
  explicit WideText(const unsigned short* s) noexcept {
    const size_t n = Utf16Length(s);
    if (n < sizeof small_ / sizeof small_[0]) {
      text_ = small_;
    } else {
      heap_ = static_cast<wchar_t*>(qx::Malloc((n + 1) * sizeof(wchar_t)));
      text_ = heap_;
    }
    if (text_ != nullptr) Utf16ToWide(s, text_);
  }
  ~WideText() { qx::Free(heap_); }
  WideText(const WideText&) = delete;
  WideText& operator=(const WideText&) = delete;
  [[nodiscard]] const wchar_t* get() const noexcept { return text_; }

 private:
  wchar_t small_[128];
  wchar_t* heap_ = nullptr;
  wchar_t* text_ = nullptr;
};

int CompareUnits(const unsigned short* a, const unsigned short* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return static_cast<int>(*a) - static_cast<int>(*b);
}

// A work buffer on the stack for the usual short texts, from the memory
// seam otherwise.
class WorkBuffer {
 public:
  explicit WorkBuffer(size_t n) noexcept
      : heap_(n > sizeof small_ ? static_cast<char*>(qx::Malloc(n)) : nullptr),
        data_(n > sizeof small_ ? heap_ : small_) {}
  ~WorkBuffer() { qx::Free(heap_); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;
  [[nodiscard]] char* get() const noexcept { return data_; }

 private:
  char small_[512];
  char* heap_;
  char* data_;
};

bool IsAscii(const char* s, size_t n) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, s + i, sizeof w);
    high |= w;
  }
  for (; i < n; ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & 0x8080808080808080ull) == 0;
}

size_t Strftime(char* out, size_t size, const char* format, const struct tm* time, locale_t loc) {
  // The format is the caller's by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (loc == LC_GLOBAL_LOCALE) return strftime(out, size, format, time);
  return strftime_l(out, size, format, time, loc);
#pragma GCC diagnostic pop
}

unsigned int StrftimeIn(const LocaleInfo& info, char* out, unsigned int size, const char* format,
                        const struct tm* time) {
  const size_t flen = strlen(format);
  if (flen > (INT_MAX / 3) - 1) return 0;
  const size_t wlen = 3 * (flen + 1);
  // ASCII is itself in every code set asciiSame admits, both ways: the
  // conversions would give the same bytes.
  const bool asciiFormat = info.asciiSame && IsAscii(format, flen);
  size_t n;
  if (asciiFormat) {
    n = Strftime(out, size, format, time, info.handle);
  } else {
    WorkBuffer local(wlen);
    if (local.get() == nullptr) return 0;
    {
      // The conversions follow the thread's locale.
      ThreadLocale thread(info.handle);
      // A failed conversion leaves the format as it was or empty;
      // formatting goes on with what is there.
      (void)xUTF8ToLocal8Bit(local.get(), format, static_cast<int>(wlen));
    }
    n = Strftime(out, size, local.get(), time, info.handle);
  }
  if (n == 0) {
    out[0] = '\0';
    return 0;
  }
  const uint64_t need = 3 * (static_cast<uint64_t>(n) + 1);
  if (need > size || need > INT_MAX) {
    out[0] = '\0';
    return 0;
  }
  if (info.asciiSame && IsAscii(out, n)) {
    // Fills all of `out`, as the copy below does: the text, then NULs.
    memset(out + n, 0, size - n);
    return static_cast<unsigned int>(n);
  }
  WorkBuffer utf8(static_cast<size_t>(need));
  if (utf8.get() == nullptr) {
    out[0] = '\0';
    return 0;
  }
  int converted;
  {
    ThreadLocale thread(info.handle);
    converted = xLocal8BitToUTF8(utf8.get(), out, static_cast<int>(need));
  }
  if (converted < 0) {
    memset(out, 0, size);
    return 0;
  }
  // Fills all of `out`: the text, then NULs.
  StrNCpyIntoBuf(out, utf8.get(), size - 1, size);
  return static_cast<unsigned int>(strlen(out));
}

// A null `l`: the thread's locale.
int IsAlnum(int c, locale_t l) { return l != nullptr ? isalnum_l(c, l) : isalnum(c); }
int IsAlpha(int c, locale_t l) { return l != nullptr ? isalpha_l(c, l) : isalpha(c); }
int IsUpper(int c, locale_t l) { return l != nullptr ? isupper_l(c, l) : isupper(c); }

}  // namespace
}  // namespace qx::locale

QX_BEGIN_EXTERN_C

unsigned int locale_strftime(const char* tag, char* out, unsigned int size, const char* format,
                             const struct tm* time) {
  if (out == nullptr || format == nullptr || time == nullptr || size == 0) return 0;
  qx::locale::TagLocale loc(tag);
  return qx::locale::StrftimeIn(loc.info(), out, size, format, time);
}

void FormatTamoDate(const char* tag, char* out, unsigned int size, const char* date,
                    const char* format) {
  if (date == nullptr || format == nullptr || out == nullptr || size == 0) return;
  bool valid = strnlen(date, 8) == 8;
  struct tm t;
  memset(&t, 0, sizeof t);
  if (valid) {
    char part[5];
    memcpy(part, date, 4);
    part[4] = '\0';
    const int year = Safe_atoi(part);
    part[2] = '\0';
    memcpy(part, date + 4, 2);
    const int month = Safe_atoi(part);
    memcpy(part, date + 6, 2);
    const int day = Safe_atoi(part);
    valid = day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 1980 && year <= 2050;
    if (valid) {
      t.tm_mday = day;
      t.tm_mon = month - 1;
      t.tm_year = year - 1900;
      // Unknown: midnight may fall in summer time (or in a negative summer
      // offset in winter); 0 here would read it as standard time and move
      // the date back an hour, into the day before.
      t.tm_isdst = -1;
      const time_t when = mktime(&t);
      valid = when != static_cast<time_t>(-1) && xLocaltime(&when, &t) != nullptr;
    }
  }
  if (!valid) {
    StrNCpyIntoBuf(out, date, size - 1, size);
    return;
  }
  (void)locale_strftime(tag, out, size, format, &t);
}

int locale_strcoll(const char* tag, const char* s1, const char* s2) {
  if (s1 == nullptr || s2 == nullptr) return s1 == s2 ? 0 : (s1 == nullptr ? -1 : 1);
  qx::locale::TagLocale loc(tag);
  if (loc.info().bytewise) return strcmp(s1, s2);
  if (loc.handle() == LC_GLOBAL_LOCALE) return strcoll(s1, s2);
  return strcoll_l(s1, s2, loc.handle());
}

int locale_wcscoll(const unsigned short* tag, const unsigned short* s1, const unsigned short* s2) {
  if (s1 == nullptr || s2 == nullptr) return s1 == s2 ? 0 : (s1 == nullptr ? -1 : 1);
  CCString tag8(tag);
  qx::locale::WideText w1(s1);
  qx::locale::WideText w2(s2);
  // Without memory for the wide copies the code units decide: still a
  // consistent order, if not the language's.
  if (w1.get() == nullptr || w2.get() == nullptr) return qx::locale::CompareUnits(s1, s2);
  qx::locale::TagLocale loc(tag8);
  if (loc.info().bytewise) return wcscmp(w1.get(), w2.get());
  if (loc.handle() == LC_GLOBAL_LOCALE) return wcscoll(w1.get(), w2.get());
  return wcscoll_l(w1.get(), w2.get(), loc.handle());
}

int locale_isalnum(const char* tag, int ch) { return qx::locale::ClassOf(tag, ch, qx::locale::IsAlnum); }
int locale_isalpha(const char* tag, int ch) { return qx::locale::ClassOf(tag, ch, qx::locale::IsAlpha); }
int locale_isupper(const char* tag, int ch) { return qx::locale::ClassOf(tag, ch, qx::locale::IsUpper); }

int LocaleStartup(void) {
  char name[8];
  (void)qx::platform::SetProcessLocaleToDefault(name, sizeof name);
  qx::GlobalLockGuard guard(qx::locale::g_locale_lock);
  qx::locale::g_started = true;
  qx::locale::ForgetTagLocales();
  char dir[MAX_PATH + 1];
  const DWORD n = xGetModuleDirectory(nullptr, dir, sizeof dir);
  const size_t len = strlen(dir);
  if (n == 0 || len + sizeof "qxlocale.ini" > sizeof qx::locale::g_file) {
    // Without a locale file the table still maps every tag it knows.
    qx::locale::g_file[0] = '\0';
    return 1;
  }
  memcpy(qx::locale::g_file, dir, len);
  memcpy(qx::locale::g_file + len, "qxlocale.ini", sizeof "qxlocale.ini");
  return 1;
}

int LocaleCleanup(void) {
  {
    qx::GlobalLockGuard guard(qx::locale::g_locale_lock);
    qx::locale::g_started = false;
    qx::locale::g_file[0] = '\0';
    qx::Delete(qx::locale::g_recorded);
    qx::locale::g_recorded = nullptr;
  }
  qx::locale::ReleaseTagLocales();
  return 1;
}

QX_END_EXTERN_C

int locale_getlocale(CCString& out) {
  qx::GlobalLockGuard guard(qx::locale::g_locale_lock);
  if (!qx::locale::g_started) return 0;
  char name[1024];
  if (qx::platform::SetProcessLocaleToDefault(name, sizeof name) == 0) return 0;
  return out.Copy(name) >= 0 ? 1 : 0;
}
