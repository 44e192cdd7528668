// qxcommon/scrambling/globalpassword.cpp — the library-wide password.
//
// It is a deployment setting, kept as a key-cypher string in a settings file
// read through the settings cache:
//   [qxcommon]
//   Password=<key-cypher string, as `qxtool cypher make` prints it>
// The file is named by the environment variable QXCOMMON_PASSWORD_FILE, or
// is /etc/qxcommon/qxpassword.ini. The password itself is never taken from
// the environment: every child process would inherit it.
//
// Refused (result 0, nothing written):
//   - a file that is not a regular file, or that its group or others may
//     read, write or execute: the scrambling hides the password from casual
//     reading only, so the file must not be readable by anyone else
//   - a value that is not a key-cypher string (a password stored in clear),
//     or that holds the empty text
//   - no file, no key, or no settings cache (the library not started)
#include <qxcommon/config.h>
#include <qxcommon/scrambling.h>
#include <qxcommon/strings.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/paths.h"
#include "scrambling/keystream.h"

namespace {

constexpr char kDefaultFile[] = "/etc/qxcommon/qxpassword.ini";
constexpr char kFileVariable[] = "QXCOMMON_PASSWORD_FILE";
constexpr char kSection[] = "qxcommon";
constexpr char kKey[] = "Password";
constexpr char kMissing[] = "__invalid_value__";

// The longest key-cypher string a record of the string functions holds.
constexpr size_t kMaxCypherText = 12 + 2 * (qx::scrambling::kRecordBytes - 8) + 1;

// Work buffers that held the password, or the record it is rebuilt from.
template <size_t N>
struct Wiped {
  char text[N] = {};
  ~Wiped() { explicit_bzero(text, sizeof text); }
  Wiped() = default;
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
};

bool OwnerOnly(const char* file) {
  const qx::platform::NativePath path(file);
  struct stat st {};
  if (!path.ok() || stat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

QX_BEGIN_EXTERN_C

int GetGlobalPassword(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const char* file = getenv(kFileVariable);
  if (file == nullptr || *file == '\0') file = kDefaultFile;
  if (!OwnerOnly(file)) return 0;

  Wiped<kMaxCypherText + 2> stored;
  xGetPrivateProfileString(kSection, kKey, kMissing, stored.text, sizeof stored.text, file);
  if (strcmp(stored.text, kMissing) == 0 || StrIsKeyCypher(stored.text) != 1) return 0;

  Wiped<qx::scrambling::kRecordBytes + qx::scrambling::kSpareZeros> clear;
  GetPasswordFromKeyCypherStr(stored.text, clear.text, sizeof clear.text);
  const size_t n = strlen(clear.text);
  if (n == 0 || static_cast<size_t>(size) <= n) return 0;
  memcpy(buffer, clear.text, n + 1);
  return 1;
}

QX_END_EXTERN_C

int GetGlobalPassword(CCString& password) {
  Wiped<260> work;
  const int rc = GetGlobalPassword(work.text, static_cast<int>(sizeof work.text));
  if (rc != 1 || password.Copy(work.text) != 0) {
    password.Copy("");
    return 0;
  }
  return 1;
}
