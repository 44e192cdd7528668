// tools/qxtool/cmd_version.cpp — `qxtool version`: what this is and where it runs.
#include <qxcommon/system.h>

#include "command.h"

namespace qxtool {
namespace {

int RunVersion(const Command& self, const Args& args) {
  if (!args.empty()) return UsageError(self, "unexpected argument '" + args[0] + "'");
  char host[256];
  const int rc = xGetHostOS(host, sizeof host);
  printf("qxtool %s\n", QXTOOL_VERSION);
  if (rc != 0) return Failure(self, "the operating system's version cannot be read (" + std::to_string(rc) + ")");
  printf("host: %s\n", host);
  return kSuccess;
}

const Registration reg{{"version", "the tool's version and the host description", "",
                        "Prints the tool's version and a one-line description of the operating\n"
                        "system it runs on, as the library describes it to its hosts.",
                        &RunVersion}};

}  // namespace
}  // namespace qxtool
