// tools/qxtool/demo_progress.cpp — the demo step for the text progress bar.
#include <qxcommon/progress.h>

#include <time.h>

#include "command.h"

namespace qxtool {
namespace {

// Drives one bar through three weighted stages with 30 single-unit updates, pausing 10 ms after
// each, so the step takes about 0.3 s.
bool DemoProgress(DemoContext& ctx) {
  fprintf(ctx.out, "   three stages of 20, 30 and 50 percent, 10 steps each:\n");
  AsciiProgressBarProxy bar(ctx.out);
  int shares[] = {20, 30, 50};
  int lengths[] = {10, 10, 10};
  if (!bar.setStages(shares, 3) || !bar.setStageLengths(lengths, 3)) return false;
  const timespec pause{0, 10 * 1000 * 1000};
  for (int stage = 0; stage < 3; ++stage) {
    for (int step = 0; step < 10; ++step) {
      bar.updateCurrentStage(1);
      nanosleep(&pause, nullptr);
    }
    // Called after the last stage too: three stages, three calls.
    bar.displayNextStage();
  }
  return true;
}

const DemoRegistration reg{{95, "Text progress bar", &DemoProgress}};

}  // namespace
}  // namespace qxtool
