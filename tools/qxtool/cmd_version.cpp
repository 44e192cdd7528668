// tools/qxtool/cmd_version.cpp — `qxtool version`: what this is, which library it runs, and where.
#include <qxcommon/frame.h>
#include <qxcommon/system.h>

#include "command.h"

namespace qxtool {
namespace {

// Prints three lines in turn: the tool's version, the library's version and the host description.
// The host is queried first but its result is judged last, so a failure there still leaves both
// versions printed.
int RunVersion(const Command& self, const Args& args) {
  if (!args.empty()) return UsageError(self, "unexpected argument '" + args[0] + "'");
  char host[256];
  const int rc = xGetHostOS(host, sizeof host);
  DLLVERSIONINFO library{};
  // By the DllGetVersion convention the caller states the structure's size before the call, which
  // tells the library which layout it may fill.
  library.cbSize = sizeof library;
  printf("qxtool %s\n", QXTOOL_VERSION);
  if (DllGetVersion(&library) != S_OK) return Failure(self, "the library's version cannot be read");
  printf("library: qxcommon %u.%u.%u\n", static_cast<unsigned>(library.dwMajorVersion),
         static_cast<unsigned>(library.dwMinorVersion), static_cast<unsigned>(library.dwBuildNumber));
  // The library's own result code goes into the message, while the exit status is kFailure.
  if (rc != 0) return Failure(self, "the operating system's version cannot be read (" + std::to_string(rc) + ")");
  printf("host: %s\n", host);
  return kSuccess;
}

const Registration reg{{"version", "the tool's and the library's version and the host description", "",
                        "Prints the tool's version, the version the qxcommon library reports\n"
                        "(DllGetVersion) and a one-line description of the operating system it\n"
                        "runs on, as the library describes it to its hosts.",
                        &RunVersion}};

}  // namespace
}  // namespace qxtool
