// qxcommon/system/logon.cpp — logging a user on and impersonating the user.
//
// Accounts here are local: the only domains that name this machine are the
// empty one, "." and the host's own name (in any case). Any other domain
// fails at once; there is no retry under another domain, which could log on a
// different account than the one named and would count each wrong password
// twice towards a lock-out.
#include <qxcommon/system.h>

#include <string.h>

#include "frame/memory.h"
#include "platform/logon.h"

namespace {

// A work copy of `text` from the seam; null when it cannot be made.
char* Copy(const char* text) {
  const size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(qx::Malloc(n));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

void WipeAndFree(char* text) {
  if (text == nullptr) return;
  explicit_bzero(text, strlen(text));
  qx::Free(text);
}

}  // namespace

int xNTLogonUser(const char* user, const char* password, const char* domain) {
  if (user == nullptr || user[0] == '\0' || password == nullptr || domain == nullptr) return 0;
  char* user_copy = Copy(user);
  char* password_copy = Copy(password);
  char* domain_copy = Copy(domain);
  int result = 0;
  if (user_copy != nullptr && password_copy != nullptr && domain_copy != nullptr &&
      qx::platform::IsLocalDomain(domain_copy)) {
    result = qx::platform::LogonAndImpersonate(user_copy, password_copy) == ERROR_SUCCESS ? 1 : 0;
  }
  WipeAndFree(password_copy);
  qx::Free(domain_copy);
  qx::Free(user_copy);
  return result;
}

BOOL xRevertToSelf(void) { return qx::platform::RevertToSelf(); }
