// tools/qxtool/stages.h — long work shown stage by stage: the library's
// progress bar when standard output is a terminal, one plain line per stage
// otherwise, so logs and pipes get no backspaces.
#pragma once

#include <qxcommon/progress.h>

#include <optional>
#include <string>

namespace qxtool {

class StageDisplay {
 public:
  /// `shares`: each stage's part of the whole, `count` of them.
  StageDisplay(int* shares, int count);
  /// Finish(false) unless finished already.
  ~StageDisplay();
  StageDisplay(const StageDisplay&) = delete;
  StageDisplay& operator=(const StageDisplay&) = delete;

  /// Starts the next stage, `length` units long; `line` is what the plain
  /// form prints for it.
  void Begin(const std::string& line, int length = 1);
  /// Moves `units` on within the current stage.
  void Advance(int units = 1);
  /// Ends the bar's line, so that what follows (a summary, an error on
  /// standard error) starts on a line of its own; `complete`: the work ran
  /// to its end and the bar is filled first. Only the first call counts.
  void Finish(bool complete = true);

 private:
  std::optional<AsciiProgressBarProxy> bar_;
  int count_ = 0;
  int started_ = 0;
  bool finished_ = false;
};

}  // namespace qxtool
