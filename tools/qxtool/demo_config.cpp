// tools/qxtool/demo_config.cpp — the demo step for the settings cache.
#include <qxcommon/config.h>

#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

extern "C" char** environ;

// A second process, this very tool, changes the port while this one watches
// through the cache: each read checks the file, so the change shows up
// without anything being flushed or reloaded by hand.
bool WatchAnotherProcess(DemoContext& ctx, const std::string& file) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  char set[] = "set", ini[] = "ini", section[] = "Server", key[] = "Port", value[] = "9090";
  std::string path = file;
  char* argv[] = {self, ini, set, &path[0], section, key, value, nullptr};
  fflush(ctx.out);
  pid_t child = 0;
  if (posix_spawn(&child, self, nullptr, nullptr, argv, environ) != 0) return false;
  fprintf(ctx.out, "   started 'qxtool ini set demo.ini Server Port 9090' (process %d) and watched the port:",
          static_cast<int>(child));
  int port = 0, last = -1;
  const timespec pause{0, 20 * 1000 * 1000};
  for (int round = 0; round < 250 && port != 9090; ++round) {
    port = xGetPrivateProfileInt("Server", "Port", 0, file.c_str());
    if (port != last) fprintf(ctx.out, " %d", port);
    last = port;
    if (port != 9090) nanosleep(&pause, nullptr);
  }
  int status = 0;
  const bool exited = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  fprintf(ctx.out, "\n   this process's cache saw the other's change: port = %d\n", port);
  return exited && port == 9090;
}

bool DemoConfig(DemoContext& ctx) {
  const std::string file = ctx.dir + "/demo.ini";
  if (IniCacheStartup() != 1) return false;  // already up through the library's start-up
  bool ok = true;
  // Several changes at once: disk access off, then on writes the file once.
  ok &= _IniDiskAccess(file.c_str(), 0) == 1;
  ok &= xWritePrivateProfileString("Server", "Host", "example.org", file.c_str()) == 1;
  ok &= xWritePrivateProfileInt("Server", "Port", 8080, file.c_str()) == 1;
  ok &= xWritePrivateProfileString("Client", "Retries", "3", file.c_str()) == 1;
  ok &= _IniDiskAccess(file.c_str(), 1) == 1;
  char host[64];
  xGetPrivateProfileString("SERVER", "host", "", host, sizeof host, file.c_str());
  const int port = xGetPrivateProfileInt("server", "PORT", 0, file.c_str());
  fprintf(ctx.out, "   wrote %s; [SERVER] host = %s, port = %d (names ignore case)\n", file.c_str(), host, port);
  ok &= strcmp(host, "example.org") == 0 && port == 8080;
  // Text that would break the file is refused, and nothing changes.
  const int refused = xWritePrivateProfileString("Server", "Host", "x\r\n[evil]", file.c_str());
  fprintf(ctx.out, "   a value holding a line end is refused (result %d)\n", refused);
  ok &= refused == 0;
  ok &= WatchAnotherProcess(ctx, file);
  char names[128];
  const unsigned long n = xGetPrivateProfileString(nullptr, nullptr, "", names, sizeof names, file.c_str());
  fprintf(ctx.out, "   sections:");
  for (unsigned long i = 0; i < n && names[i] != '\0'; i += strlen(names + i) + 1) fprintf(ctx.out, " %s", names + i);
  fprintf(ctx.out, "\n");
  return ok;
}

const DemoRegistration reg{{55, "Settings files through the shared cache", &DemoConfig}};

}  // namespace
}  // namespace qxtool
