// tests/strings/test_locales.h — real locales, generated for the test.
//
// The locales a test needs are built with localedef into a private
// directory that LOCPATH points at, so the tests depend neither on what the
// machine has installed nor on its locale archive.
#pragma once

#include <locale.h>

#include <string>

#include "support/tempdir.h"

namespace qx::test {

class GeneratedLocales {
 public:
  GeneratedLocales() = default;
  ~GeneratedLocales();
  GeneratedLocales(const GeneratedLocales&) = delete;
  GeneratedLocales& operator=(const GeneratedLocales&) = delete;

  /// True when localedef can be run at all; otherwise `why` says so.
  static bool Available(std::string* why);

  /// Builds `name` from the locale source `source` (en_US, C...) and the
  /// character map `charmap` (UTF-8, ISO-8859-1...) and opens it; null (with
  /// the reason in `why`) when that fails. The locale is freed with this object.
  locale_t Make(const char* source, const char* charmap, const char* name, std::string* why);

 private:
  TempDir dir_;
  locale_t made_[8] = {};
  int count_ = 0;
};

/// Makes `loc` the calling thread's locale until the scope ends.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t loc) : old_(uselocale(loc)) {}
  ~ThreadLocale() { uselocale(old_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t old_;
};

}  // namespace qx::test

// Skips the test with a message unless `var` (a locale_t) could be made.
#define QX_MAKE_LOCALE(var, locales, source, charmap, name)                    \
  std::string var##_why;                                                       \
  if (!qx::test::GeneratedLocales::Available(&var##_why)) GTEST_SKIP() << var##_why; \
  locale_t var = (locales).Make(source, charmap, name, &var##_why);            \
  ASSERT_NE(static_cast<locale_t>(nullptr), var) << var##_why
