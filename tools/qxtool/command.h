// tools/qxtool/command.h — the sub-command frame of qxtool.
//
// Exit status, the same for every sub-command: 0 success, 1 the operation
// failed, 2 the command line was wrong.
#pragma once

#include <stdio.h>

#include <string>
#include <vector>

namespace qxtool {

enum ExitCode : int { kSuccess = 0, kFailure = 1, kUsage = 2 };

struct Command;
using Args = std::vector<std::string>;

/// One sub-command. `run` gets the arguments after the sub-command's name;
/// `--help` is answered by the frame from `usage` and `help`.
struct Command {
  const char* name;
  const char* summary;  ///< one line for `qxtool --help`
  const char* usage;    ///< the argument synopsis, after "qxtool NAME"
  const char* help;     ///< the paragraphs shown by `qxtool NAME --help`
  int (*run)(const Command& self, const Args& args);
};

/// Registers a sub-command at start-up; define one per cmd_*.cpp file:
///   static const qxtool::Registration reg{{"demo", "...", "...", "...", &RunDemo}};
struct Registration {
  explicit Registration(const Command& c);
};

/// All sub-commands, sorted by name.
const std::vector<Command>& Commands();

/// Prints "qxtool NAME: message" and the pointer to --help on standard
/// error and returns kUsage.
int UsageError(const Command& c, const std::string& message);
/// Prints "qxtool NAME: message" on standard error and returns kFailure.
int Failure(const Command& c, const std::string& message);

// --- The demo ----------------------------------------------------------------

/// What each demo step is given: where to write, and the directory its files
/// are left in.
struct DemoContext {
  FILE* out;
  std::string dir;
};

/// One step of `qxtool demo`; steps run in ascending `order` (the order in
/// which the library is built: 10 frame, 20 strings, 30 formatter ...).
struct DemoStep {
  int order;
  const char* title;
  bool (*run)(DemoContext& ctx);  ///< false when the step failed
};

struct DemoRegistration {
  explicit DemoRegistration(const DemoStep& s);
};

const std::vector<DemoStep>& DemoSteps();

}  // namespace qxtool
