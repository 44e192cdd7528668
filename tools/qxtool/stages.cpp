// tools/qxtool/stages.cpp — the stage display of long sub-commands.
#include "stages.h"

#include <stdio.h>
#include <unistd.h>

#include <vector>

namespace qxtool {

StageDisplay::StageDisplay(int* shares, int count) : count_(count) {
  if (isatty(STDOUT_FILENO) == 0) return;
  fflush(stdout);
  bar_.emplace(stdout);
  // Every stage is one unit long until it begins and says its own length.
  std::vector<int> lengths(static_cast<size_t>(count > 0 ? count : 0), 1);
  if (!bar_->setStages(shares, count) || !bar_->setStageLengths(lengths.data(), count)) bar_.reset();
}

StageDisplay::~StageDisplay() { Finish(false); }

void StageDisplay::Begin(const std::string& line, int length) {
  if (finished_) return;
  if (!bar_) {
    printf("%s\n", line.c_str());
    fflush(stdout);
  } else {
    if (started_ > 0) bar_->displayNextStage();
    bar_->setCurrentStageLength(length);
  }
  ++started_;
}

void StageDisplay::Advance(int units) {
  if (bar_ && !finished_) bar_->updateCurrentStage(units);
}

void StageDisplay::Finish(bool complete) {
  if (finished_) return;
  finished_ = true;
  if (!bar_) return;
  if (complete) {
    for (int stage = started_ > 0 ? started_ - 1 : 0; stage < count_; ++stage) bar_->displayNextStage();
  }
  bar_.reset();  // writes the line feed
  fflush(stdout);
}

}  // namespace qxtool
