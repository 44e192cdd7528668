// tools/qxtool/main.cpp — qxtool: the library's capabilities from a shell.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include <qxcommon/frame.h>

#include "command.h"

namespace qxtool {
namespace {

std::vector<Command>& CommandTable() {
  static std::vector<Command> table;
  return table;
}

std::vector<DemoStep>& DemoTable() {
  static std::vector<DemoStep> table;
  return table;
}

void PrintMainHelp(FILE* f) {
  fprintf(f,
          "Usage: qxtool COMMAND [ARGUMENTS...]\n"
          "       qxtool COMMAND --help\n"
          "       qxtool --help | --version\n\n"
          "The qxcommon library from a shell.\n\nCommands:\n");
  for (const Command& c : Commands()) fprintf(f, "  %-10s %s\n", c.name, c.summary);
  fprintf(f,
          "\nExit status: 0 on success, 1 when the operation failed, 2 on a usage error.\n");
}

void PrintCommandHelp(const Command& c) {
  printf("Usage: qxtool %s %s\n\n%s\n", c.name, c.usage, c.help);
}

}  // namespace

Registration::Registration(const Command& c) {
  auto& table = CommandTable();
  table.push_back(c);
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return strcmp(a.name, b.name) < 0; });
}

const std::vector<Command>& Commands() { return CommandTable(); }

DemoRegistration::DemoRegistration(const DemoStep& s) {
  auto& table = DemoTable();
  table.push_back(s);
  std::stable_sort(table.begin(), table.end(),
                   [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
}

const std::vector<DemoStep>& DemoSteps() { return DemoTable(); }

int UsageError(const Command& c, const std::string& message) {
  fprintf(stderr, "qxtool %s: %s\nTry 'qxtool %s --help'.\n", c.name, message.c_str(), c.name);
  return kUsage;
}

int Failure(const Command& c, const std::string& message) {
  fprintf(stderr, "qxtool %s: %s\n", c.name, message.c_str());
  return kFailure;
}

}  // namespace qxtool

int main(int argc, char** argv) {
  using namespace qxtool;
  if (argc < 2) {
    PrintMainHelp(stderr);
    return kUsage;
  }
  const std::string first = argv[1];
  if (first == "--help" || first == "-h" || first == "help") {
    if (first == "help" && argc > 2) {
      for (const Command& c : Commands())
        if (argv[2] == std::string(c.name)) {
          PrintCommandHelp(c);
          return kSuccess;
        }
      fprintf(stderr, "qxtool: no command '%s'. Run 'qxtool --help' for the list.\n", argv[2]);
      return kUsage;
    }
    PrintMainHelp(stdout);
    return kSuccess;
  }
  if (first == "--version") {
    printf("qxtool %s\n", QXTOOL_VERSION);
    return kSuccess;
  }
  for (const Command& c : Commands()) {
    if (first != c.name) continue;
    Args args(argv + 2, argv + argc);
    if (std::find_if(args.begin(), args.end(), [](const std::string& a) {
          return a == "--help" || a == "-h";
        }) != args.end()) {
      PrintCommandHelp(c);
      return kSuccess;
    }
    // Started like any host, so every command sees the global services.
    if (Qxcommon_startup() == 0) {
      fprintf(stderr, "qxtool: the library could not be started (out of memory)\n");
      return kFailure;
    }
    const int rc = c.run(c, args);
    Qxcommon_cleanup();
    return rc;
  }
  if (first.size() > 1 && first[0] == '-')
    fprintf(stderr, "qxtool: unknown option '%s'. Run 'qxtool --help' for the usage.\n", first.c_str());
  else
    fprintf(stderr, "qxtool: no command '%s'. Run 'qxtool --help' for the list.\n", first.c_str());
  return kUsage;
}
