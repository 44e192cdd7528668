// qxcommon/system/hostinfo.cpp — host information.
//
// The host description is "NAME MAJOR.MINOR[ SERVICEPACK][ (BUILD)], Intel":
//
//   platform            name                               service pack
//   Win32s              "Windows3.1 (Win32s)"              none
//   Windows 95 family   "Win98" (minor > 0), else "Win95"  the record's
//   Windows NT family   "WinNT"                            the record's
//   Linux               "Linux"                            none
//
// On Linux the build is the kernel release's third number; a 0 build is left
// out ("6.1.0-18-amd64" gives "Linux 6.01, Intel").
#include "system/hostinfo.h"

#include <limits.h>
#include <string.h>

#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>
#include <qxcommon/system.h>
#include <qxcommon/threads.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/module.h"
#include "platform/osversion.h"

namespace qx {
namespace {

std::atomic<int> g_argc{0};
std::atomic<char**> g_argv{nullptr};

}  // namespace

int RegisteredArgumentCount() noexcept { return g_argc.load(std::memory_order_acquire); }
char** RegisteredArguments() noexcept { return g_argv.load(std::memory_order_acquire); }

}  // namespace qx

DWORD xGetModuleDirectory(HINSTANCE module, char* buffer, unsigned int size) {
  if (buffer == nullptr) return 0;
  // The whole name is read first: a name cut to the caller's size would be
  // cut again at its last separator and give a wrong directory as success.
  char full[PATH_MAX + 1];
  const size_t len = qx::platform::ModuleFileName(module, full, sizeof full);
  if (len == 0 || len + 1 > size) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  memcpy(buffer, full, len + 1);
  if (char* last = strrchr(buffer, '\\')) last[1] = '\0';
  return static_cast<DWORD>(len);
}

DWORD xGetModuleDirectory(HINSTANCE module, CCString& directory) {
  char dir[PATH_MAX + 1];
  const DWORD len = xGetModuleDirectory(module, dir, sizeof dir);
  if (directory.Copy(dir) != 0) return 0;
  return len;
}

int xGetHostOS(char* buffer, unsigned int size) {
  if (buffer == nullptr || size == 0) return 6;
  buffer[0] = '\0';
  qx::platform::OsVersion v{};
  if (!qx::platform::GetOsVersion(&v)) return 5;
  v.servicePack[sizeof v.servicePack - 1] = '\0';
  const char* name = nullptr;
  const char* pack = "";
  switch (v.platform) {
    case qx::platform::kPlatformWin32s:
      name = "Windows3.1 (Win32s)";
      break;
    case qx::platform::kPlatformWindows:
      name = v.minor > 0 ? "Win98" : "Win95";
      pack = v.servicePack;
      break;
    case qx::platform::kPlatformNT:
      name = "WinNT";
      pack = v.servicePack;
      break;
    case qx::platform::kPlatformLinux:
      name = "Linux";
      break;
    default:
      return 5;
  }
  // The version part goes in whole or not at all (sprintfn writes nothing
  // when it does not fit); the rest is cut to fit.
  const long major = static_cast<long>(static_cast<int32_t>(v.major));
  const long minor = static_cast<long>(static_cast<int32_t>(v.minor));
  if (pack[0] != '\0')
    (void)sprintfn(buffer, size, "%s %ld.%02ld %s", name, major, minor, pack);
  else
    (void)sprintfn(buffer, size, "%s %ld.%02ld", name, major, minor);
  if (v.build != 0) {
    char text[32];
    if (sprintfn(text, sizeof text, " (%ld)", static_cast<long>(static_cast<int32_t>(v.build))) > 0)
      StrCatIntoBuf(buffer, text, size);
  }
  StrCatIntoBuf(buffer, ", Intel", size);
  return 0;
}

DWORD xGetTickCount(void) { return qx::platform::TickCount(); }

int xSleep(int milliseconds) { return VThreadDelay(milliseconds); }

void xRegisterArguments(int argc, char** argv) {
  qx::g_argv.store(argv, std::memory_order_release);
  qx::g_argc.store(argc, std::memory_order_release);
}

int xGetProcessMemUsage(void) { return 0; }
