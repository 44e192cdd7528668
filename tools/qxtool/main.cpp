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
          "  or:  qxtool COMMAND --help\n"
          "  or:  qxtool --help | --version\n\n"
          "The qxcommon library from a shell.\n\nCommands:\n");
  for (const Command& c : Commands()) fprintf(f, "  %-10s %s\n", c.name, c.summary);
  fprintf(f,
          "\nExit status: 0 on success, 1 when the operation failed, 2 on a usage error.\n");
}

void PrintCommandHelp(const Command& c) {
  printf("Usage: qxtool %s %s\n\n%s\n", c.name, c.usage, c.help);
}

bool IsWord(const std::string& w) {
  if (w.empty() || w[0] < 'a' || w[0] > 'z') return false;
  return std::all_of(w.begin(), w.end(),
                     [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-'; });
}

// One line a command for the shell completion, generated at build time so it
// always knows every command: "NAME<TAB>WORDS<TAB>OPTIONS", where WORDS are
// the literal words the usage allows after NAME (ini's get, set ...) and
// OPTIONS the --options its usage and help name.
void PrintCommandList() {
  for (const Command& c : Commands()) {
    const std::string usage = c.usage;
    std::string words, options;
    // Top-level alternatives are " | "-separated; each begins with its word
    // or with "a|b|c" words.
    size_t start = 0;
    while (start <= usage.size()) {
      size_t end = usage.find(" | ", start);
      if (end == std::string::npos) end = usage.size();
      const std::string alt = usage.substr(start, end - start);
      const std::string first = alt.substr(0, alt.find(' '));
      size_t p = 0;
      while (p <= first.size()) {
        size_t q = first.find('|', p);
        if (q == std::string::npos) q = first.size();
        const std::string w = first.substr(p, q - p);
        if (IsWord(w)) words += (words.empty() ? "" : " ") + w;
        p = q + 1;
      }
      start = end + 3;
    }
    // Options named in the usage or the help text (sched add's --in, --every ...).
    const std::string text = usage + "\n" + c.help;
    for (size_t p = text.find("--"); p != std::string::npos; p = text.find("--", p + 2)) {
      size_t q = p + 2;
      while (q < text.size() && ((text[q] >= 'a' && text[q] <= 'z') || text[q] == '-')) ++q;
      const std::string option = text.substr(p, q - p);
      if (q > p + 2 && option != "--help" && (" " + options + " ").find(" " + option + " ") == std::string::npos)
        options += (options.empty() ? "" : " ") + option;
      p = q - 2;
    }
    printf("%s\t%s\t%s\n", c.name, words.c_str(), options.c_str());
  }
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
  if (first == "--list-commands") {  // for the shell completion; not in --help
    PrintCommandList();
    return kSuccess;
  }
  if (first == "--version") {
    printf("qxtool %s\n", QXTOOL_VERSION);
    return kSuccess;
  }
  for (const Command& c : Commands()) {
    if (first != c.name) continue;
    Args args(argv + 2, argv + argc);
    // What follows "--" belongs to the command's operands (lock's COMMAND).
    const auto operands = std::find(args.begin(), args.end(), std::string("--"));
    if (std::find_if(args.begin(), operands, [](const std::string& a) {
          return a == "--help" || a == "-h";
        }) != operands) {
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
