// qxcommon/platform/logon.cpp — PAM authentication and per-thread identity.
//
// The thread's identity before impersonation (effective ids and groups) is
// kept per thread, so RevertToSelf can restore exactly it. The switch is
// made groups first, then the group id, then the user id: once the user id
// is no longer root the thread has lost the right to change its groups. The
// way back runs in the opposite order for the same reason.
#include "platform/logon.h"

#include <errno.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "frame/memory.h"

namespace qx::platform {
namespace {

constexpr const char kDefaultService[] = "login";
constexpr size_t kMaxUserName = 256;
constexpr gid_t kKeepGid = static_cast<gid_t>(-1);
constexpr uid_t kKeepUid = static_cast<uid_t>(-1);

// --- The raw, per-thread credential calls ---------------------------------------

bool SetThreadGroups(size_t count, const gid_t* groups) {
  return syscall(SYS_setgroups, count, groups) == 0;
}
bool SetThreadEffectiveGid(gid_t gid) { return syscall(SYS_setresgid, kKeepGid, gid, kKeepGid) == 0; }
bool SetThreadEffectiveUid(uid_t uid) { return syscall(SYS_setresuid, kKeepUid, uid, kKeepUid) == 0; }

struct SavedIdentity {
  bool active = false;
  uid_t euid = 0;
  gid_t egid = 0;
  gid_t* groups = nullptr;
  size_t group_count = 0;

  void Clear() {
    Free(groups);
    groups = nullptr;
    group_count = 0;
    active = false;
  }
  ~SavedIdentity() { Free(groups); }
};

thread_local SavedIdentity t_saved;

// --- PAM ---------------------------------------------------------------------

struct Answers {
  const char* user;
  const char* password;
};

void WipeAndFree(char* text) {
  if (text == nullptr) return;
  explicit_bzero(text, strlen(text));
  free(text);  // PAM's convention: replies are malloc'd and released with free
}

// PAM releases the replies with free(), so they come from the caller-block
// allocator of the seam.
char* CopyForPam(const char* text) {
  const size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(MallocForCaller(n));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

int Converse(int count, const struct pam_message** messages, struct pam_response** replies_out,
             void* data) {
  if (count <= 0 || count > PAM_MAX_NUM_MSG || messages == nullptr || replies_out == nullptr)
    return PAM_CONV_ERR;
  const Answers* answers = static_cast<const Answers*>(data);
  auto* replies = static_cast<pam_response*>(
      CallocForCaller(static_cast<size_t>(count), sizeof(pam_response)));
  if (replies == nullptr) return PAM_BUF_ERR;
  int result = PAM_SUCCESS;
  for (int i = 0; i < count && result == PAM_SUCCESS; ++i) {
    const char* text = nullptr;
    switch (messages[i]->msg_style) {
      case PAM_PROMPT_ECHO_OFF: text = answers->password; break;
      case PAM_PROMPT_ECHO_ON: text = answers->user; break;  // a module asking for the name
      case PAM_ERROR_MSG:
      case PAM_TEXT_INFO: continue;
      default: result = PAM_CONV_ERR; continue;
    }
    replies[i].resp = CopyForPam(text);
    if (replies[i].resp == nullptr) result = PAM_BUF_ERR;
  }
  if (result != PAM_SUCCESS) {
    for (int i = 0; i < count; ++i) WipeAndFree(replies[i].resp);
    free(replies);
    return result;
  }
  *replies_out = replies;
  return PAM_SUCCESS;
}

// PAM's verdict on user/password; on success `account` holds the account
// name PAM settled on (a module may map the name it was given).
DWORD Authenticate(const char* user, const char* password, char (&account)[kMaxUserName]) {
  const char* service = LogonService();
  if (service == nullptr) return ERROR_LOGON_FAILURE;
  Answers answers{user, password};
  const pam_conv conversation{Converse, &answers};
  pam_handle_t* handle = nullptr;
  int rc = pam_start(service, user, &conversation, &handle);
  if (rc != PAM_SUCCESS) {
    if (handle != nullptr) pam_end(handle, rc);
    return rc == PAM_BUF_ERR ? ERROR_NOT_ENOUGH_MEMORY : ERROR_LOGON_FAILURE;
  }
  rc = pam_authenticate(handle, PAM_DISALLOW_NULL_AUTHTOK);
  if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_DISALLOW_NULL_AUTHTOK);
  if (rc == PAM_SUCCESS) {
    const void* item = nullptr;
    rc = pam_get_item(handle, PAM_USER, &item);
    const char* name = static_cast<const char*>(item);
    if (rc == PAM_SUCCESS && (name == nullptr || strlen(name) >= kMaxUserName)) rc = PAM_USER_UNKNOWN;
    if (rc == PAM_SUCCESS) memcpy(account, name, strlen(name) + 1);
  }
  pam_end(handle, rc);
  if (rc == PAM_BUF_ERR) return ERROR_NOT_ENOUGH_MEMORY;
  return rc == PAM_SUCCESS ? ERROR_SUCCESS : ERROR_LOGON_FAILURE;
}

// --- Accounts ------------------------------------------------------------------

struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  gid_t* groups = nullptr;
  size_t group_count = 0;
  ~Account() { Free(groups); }
};

DWORD LookUp(const char* name, Account& account) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = hint > 0 ? static_cast<size_t>(hint) : 4096;
  for (;;) {
    char* buffer = static_cast<char*>(Malloc(size));
    if (buffer == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    passwd entry{};
    passwd* found = nullptr;
    const int rc = getpwnam_r(name, &entry, buffer, size, &found);
    if (rc == 0 && found != nullptr) {
      account.uid = entry.pw_uid;
      account.gid = entry.pw_gid;
    }
    Free(buffer);
    if (rc == ERANGE && size < (1u << 24)) {
      size *= 2;
      continue;
    }
    if (rc != 0 || found == nullptr) return ERROR_LOGON_FAILURE;
    break;
  }
  int count = 16;
  for (;;) {
    gid_t* groups = static_cast<gid_t*>(Malloc(static_cast<size_t>(count) * sizeof(gid_t)));
    if (groups == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    int got = count;
    if (getgrouplist(name, account.gid, groups, &got) >= 0) {
      account.groups = groups;
      account.group_count = static_cast<size_t>(got);
      return ERROR_SUCCESS;
    }
    Free(groups);
    if (got <= count) return ERROR_LOGON_FAILURE;  // refused for another reason than room
    count = got;
  }
}

// The thread's present identity, to come back to.
DWORD Save(SavedIdentity& saved) {
  const int count = getgroups(0, nullptr);
  if (count < 0) return ERROR_LOGON_FAILURE;
  gid_t* groups = static_cast<gid_t*>(Malloc((static_cast<size_t>(count) + 1) * sizeof(gid_t)));
  if (groups == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  const int got = getgroups(count, groups);
  if (got < 0) {
    Free(groups);
    return ERROR_LOGON_FAILURE;
  }
  saved.Clear();
  saved.euid = geteuid();
  saved.egid = getegid();
  saved.groups = groups;
  saved.group_count = static_cast<size_t>(got);
  return ERROR_SUCCESS;
}

bool Restore(const SavedIdentity& saved) {
  const bool uid_back = SetThreadEffectiveUid(saved.euid);
  const bool groups_back = SetThreadGroups(saved.group_count, saved.groups);
  const bool gid_back = SetThreadEffectiveGid(saved.egid);
  return uid_back && groups_back && gid_back;
}

DWORD Impersonate(const char* name) {
  Account account;
  DWORD rc = LookUp(name, account);
  if (rc != ERROR_SUCCESS) return rc;
  SavedIdentity& saved = t_saved;
  rc = Save(saved);
  if (rc != ERROR_SUCCESS) return rc;
  if (SetThreadGroups(account.group_count, account.groups) &&
      SetThreadEffectiveGid(account.gid) && SetThreadEffectiveUid(account.uid)) {
    saved.active = true;
    return ERROR_SUCCESS;
  }
  (void)Restore(saved);
  saved.Clear();
  return ERROR_LOGON_FAILURE;
}

}  // namespace

const char* LogonService() noexcept {
  const char* service = getenv("QXCOMMON_PAM_SERVICE");
  if (service == nullptr) return kDefaultService;
  if (service[0] == '\0' || strchr(service, '/') != nullptr) return nullptr;
  return service;
}

bool IsLocalDomain(const char* domain) noexcept {
  if (domain == nullptr) return false;
  if (domain[0] == '\0' || strcmp(domain, ".") == 0) return true;
  char host[HOST_NAME_MAX + 1];
  if (gethostname(host, sizeof host) != 0) return false;
  host[HOST_NAME_MAX] = '\0';
  return strcasecmp(domain, host) == 0;
}

DWORD LogonAndImpersonate(const char* user, const char* password) noexcept {
  if (user == nullptr || user[0] == '\0' || password == nullptr) return ERROR_LOGON_FAILURE;
  // Root alone may take another identity; a thread already acting as
  // someone else is not root either.
  if (geteuid() != 0 || t_saved.active) return ERROR_PRIVILEGE_NOT_HELD;
  char account[kMaxUserName];
  const DWORD rc = Authenticate(user, password, account);
  if (rc != ERROR_SUCCESS) return rc;
  return Impersonate(account);
}

BOOL RevertToSelf() noexcept {
  SavedIdentity& saved = t_saved;
  if (!saved.active) return TRUE;
  if (!Restore(saved)) return FALSE;
  saved.Clear();
  return TRUE;
}

}  // namespace qx::platform
