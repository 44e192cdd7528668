// tools/qxtool/cmd_demo.cpp — `qxtool demo`: a short tour of the library.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "command.h"

namespace qxtool {
namespace {

// A failed step does not stop the tour: the remaining steps still run, and the exit status reports
// failure if at least one failed.
int RunDemo(const Command& self, const Args& args) {
  DemoContext ctx{stdout, ""};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dir") {
      // An empty directory name is refused because an empty ctx.dir means below that no --dir was
      // given.
      if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError(self, "--dir needs a directory");
      ctx.dir = args[++i];
    } else {
      return UsageError(self, "unexpected argument '" + args[i] + "'");
    }
  }
  if (ctx.dir.empty()) {
    // An empty TMPDIR counts as unset; otherwise the template would point into the root directory.
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qxtool-demo.XXXXXX";
    // mkdtemp replaces the X characters inside the buffer, so afterwards tmpl holds the real
    // directory name.
    if (mkdtemp(tmpl.data()) == nullptr) return Failure(self, "cannot create a directory under " + tmpl + ": " + strerror(errno));
    ctx.dir = tmpl;
  } else if (mkdir(ctx.dir.c_str(), 0777) != 0 && errno != EEXIST) {
    // An existing path is accepted, so a directory can be reused. A missing parent ends up here,
    // since mkdir creates only the last component.
    return Failure(self, "cannot create " + ctx.dir + ": " + strerror(errno));
  }

  printf("qxcommon demo — files are left in %s\n", ctx.dir.c_str());
  int failed = 0;
  for (const DemoStep& step : DemoSteps()) {
    printf("\n== %s\n", step.title);
    // Flushing puts the title out before the step starts, even if the step then crashes.
    fflush(stdout);
    if (!step.run(ctx)) {
      printf("   (this step failed)\n");
      ++failed;
    }
  }
  printf("\nDone: %zu steps, %d failed. Files are in %s\n", DemoSteps().size(), failed, ctx.dir.c_str());
  return failed == 0 ? kSuccess : kFailure;
}

const Registration reg{{"demo", "a short tour of the library", "[--dir DIR]",
                        "Runs a short tour of the library: each step shows one subsystem at work\n"
                        "and prints what it did. Files the steps write are left in DIR (created\n"
                        "when missing), or in a new directory under $TMPDIR that the demo names.",
                        &RunDemo}};

}  // namespace
}  // namespace qxtool
