// tools/qxtool/demo_config.cpp — the demo step for the settings cache.
#include <qxcommon/config.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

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
