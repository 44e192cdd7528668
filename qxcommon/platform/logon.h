// qxcommon/platform/logon.h — logging a user on through PAM and taking the
// user's identity on the calling thread.
//
// Authentication runs the PAM service named by $QXCOMMON_PAM_SERVICE, else
// "login": pam_authenticate, then pam_acct_mgmt (expired or locked accounts
// fail). Any PAM error fails; nothing succeeds without PAM's word for it.
//
// Impersonation changes the effective user and group ids and the
// supplementary groups of the calling thread only. glibc's setuid family
// changes every thread of the process, so the raw system calls are used,
// which act on the calling thread alone on Linux. The real and saved ids stay
// those of the caller, so the thread can return to them.
#pragma once

#include <qxcommon/platform_types.h>

namespace qx::platform {

/// The PAM service logons go through: $QXCOMMON_PAM_SERVICE when set and a
/// plain name (non-empty, no '/'), "login" when unset; null when it is set
/// to anything else, and logons then fail.
const char* LogonService() noexcept;

/// True when `domain` names this machine: "", "." or the host's name in any
/// case. Accounts here are local; no other domain holds any.
bool IsLocalDomain(const char* domain) noexcept;

/// Authenticates `user` with `password` and, on success, makes the calling
/// thread act as that user. ERROR_SUCCESS; ERROR_PRIVILEGE_NOT_HELD when the
/// calling thread is not acting as root (nothing is asked of PAM then);
/// ERROR_LOGON_FAILURE for a wrong password, an unknown or unusable account or
/// any PAM failure; ERROR_NOT_ENOUGH_MEMORY. On failure the thread's identity
/// is unchanged. Safe on any thread.
[[nodiscard]] DWORD LogonAndImpersonate(const char* user, const char* password) noexcept;

/// Returns the calling thread to the identity it had before it impersonated.
/// TRUE, also when the thread was not impersonating; FALSE when the system
/// refused a step.
BOOL RevertToSelf() noexcept;

}  // namespace qx::platform
