// examples/service.cpp — a service that reads its settings and traces: the
// settings file gives its name and port, and its trace lines go to a log an
// operator can switch per category while it runs (qxtool trace).
#include <qxcommon/qxcommon.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main() {
  if (Qxcommon_startup() != 1) return 1;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qx_service" +
                          std::to_string(getpid());
  const std::string ini = base + ".ini", log = base + ".log";

  // First run: write the defaults an operator would edit later.
  xWritePrivateProfileString("Service", "Name", "billing", ini.c_str());
  xWritePrivateProfileString("Service", "Port", "8080", ini.c_str());
  char name[64];
  xGetPrivateProfileString("Service", "Name", "unnamed", name, sizeof name, ini.c_str());
  const int port = xGetPrivateProfileInt("Service", "Port", 80, ini.c_str());

  // Traces of category "service" go to our log; lines are on disk at once.
  xTraceLogfileSet(log.c_str());
  xTraceCategorySet("service", QX_TRACE_LOG);
  _qxlog("service", __FILE__, __LINE__, "%s listening on port %d\r\n", name, port);
  xTraceCategorySet("service", 0);  // switched off: the next line goes nowhere
  _qxlog("service", __FILE__, __LINE__, "this line is not written\r\n");

  std::string text;
  if (FILE* f = std::fopen(log.c_str(), "rb")) {
    char chunk[512];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
    std::fclose(f);
  }
  std::printf("%s", text.c_str());  // "( service.cpp:NN  )[service ] billing listening on port 8080"
  xTraceLogfileSet(nullptr);  // back to the default log
  Qxcommon_cleanup();
  std::remove(ini.c_str());
  std::remove(log.c_str());
  const bool ok = text.find("billing listening on port 8080") != std::string::npos &&
                  text.find("not written") == std::string::npos;
  return ok ? 0 : 1;
}
