// tools/qxtool/cmd_trace.cpp — `qxtool trace`: the trace settings file.
//
// Every change goes through the settings cache, so a host that traces reads
// it at its next trace line (the cache notices the file's new time stamp).
#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

// Serves the trace sub-command: RunTrace checks the whole command line, asks the library for the
// settings file's path, then either prints the state through Show or changes one setting. Two of
// the setters give no result, so a change is confirmed by flushing the file and reading the entry
// back. kMissing is the default handed to the profile reads, which lets an absent entry be told
// from one that is present but empty.
const char kMissing[] = "__invalid_value__";

// ParseOutputs ORs the bits together and uses -1 for no match, so a bit must not be negative.
struct Kind {
  const char* name;
  int bit;
};
// A new output needs a row here and its word in the unknown-output message and the help text,
// which both spell the list out.
const Kind kKinds[] = {{"log", QX_TRACE_LOG},
                       {"stdout", QX_TRACE_STDOUT},
                       {"popup", QX_TRACE_POPUP},
                       {"debugger", QX_TRACE_DEBUGGER},
                       {"syslog", QX_TRACE_SYSLOG}};

// The bits of "log;stdout" or "none"; -1 for an unknown kind.
int ParseOutputs(const std::string& text, std::string& bad) {
  // "none" counts only as the whole text: in "log;none" it is looked up like any other word and
  // refused.
  if (strcasecmp(text.c_str(), "none") == 0 || text.empty()) return 0;
  int bits = 0;
  size_t start = 0;
  for (;;) {
    // For "log;stdout" the first pass finds end = 3, takes "log" and sets start to 4; the second
    // finds no separator, takes "stdout" and returns both bits.
    const size_t end = text.find_first_of(";,", start);
    const std::string word = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    int bit = -1;
    for (const Kind& k : kKinds) {
      // Words are compared whole and untrimmed, so "log; stdout" fails on " stdout", and "log;"
      // fails on the empty word after the separator.
      if (strcasecmp(word.c_str(), k.name) == 0) bit = k.bit;
    }
    if (bit < 0) {
      bad = word;
      return -1;
    }
    bits |= bit;
    if (end == std::string::npos) return bits;
    start = end + 1;
  }
}

// Returns the reason for refusing a name, or an empty string when it is usable. The name becomes a
// key in the settings file, where '=' ends a key and a line end starts another entry. The test for
// empty must stay first, because the later ones read the first and last characters.
std::string CategoryProblem(const std::string& k) {
  if (k.empty()) return "a category cannot be empty";
  if (k.find_first_of("\r\n") != std::string::npos) return "a category cannot hold a line end";
  if (k.find('=') != std::string::npos) return "a category cannot hold '='";
  if (strchr("[;#:", k[0]) != nullptr) return "a category cannot begin with '[', ';', '#' or ':'";
  if (strchr(" \t", k.front()) != nullptr || strchr(" \t", k.back()) != nullptr) {
    return "a category cannot begin or end with a blank";
  }
  return "";
}

void Show(const char* file) {
  printf("file: %s\n", file);
  printf("traces: %s\nasserts: %s\nsyntax: %s\n", xTracesGet() ? "on" : "off", xAssertsGet() ? "on" : "off",
         xSyntaxGet() ? "on" : "off");
  CCString log;
  xGetPrivateProfileCCString("Trace Settings", "traceLogfile", kMissing, log, file);
  if (strcasecmp(log, kMissing) == 0) {
    CCPath decided;
    xTraceLogfileGet(decided);
    printf("log: %s (default)\n", decided.FullPath());
  } else {
    printf("log: %s\n", static_cast<const char*>(log));
  }
  CCDelimitedStringList names;
  // A null key asks for the names of the section's keys; when there are none the default comes
  // back as a name, which the loop skips.
  xGetPrivateProfileStringList("Trace Categories", nullptr, kMissing, names, file);
  for (int i = 0; i < names.Size(); ++i) {
    const char* name = names.Get(i);
    if (name == nullptr || strcmp(name, kMissing) == 0) continue;
    CCString value;
    xGetPrivateProfileCCString("Trace Categories", name, "", value, file);
    printf("category %s: %s\n", name, value.Length() > 0 ? static_cast<const char*>(value) : "none");
  }
}

int RunTrace(const Command& self, const Args& args) {
  if (args.empty()) return UsageError(self, "missing the action: on, off, category, log or show");
  const std::string& verb = args[0];
  // The count includes the action itself, so the message below subtracts 1. An unknown action also
  // gets 1 here but is refused before the count is compared.
  const size_t want = verb == "category" ? 3 : verb == "log" ? 2 : 1;
  if (verb != "on" && verb != "off" && verb != "category" && verb != "log" && verb != "show") {
    return UsageError(self, "unknown action '" + verb + "' (on, off, category, log or show)");
  }
  if (args.size() != want) return UsageError(self, "'" + verb + "' takes " + std::to_string(want - 1) + " argument(s)");
  int bits = 0;
  // Both arguments are checked before any setter runs, so a wrong command line leaves the settings
  // as they were.
  if (verb == "category") {
    const std::string why = CategoryProblem(args[1]);
    if (!why.empty()) return UsageError(self, why);
    std::string bad;
    bits = ParseOutputs(args[2], bad);
    if (bits < 0) {
      return UsageError(self, "unknown output '" + bad + "' (log, stdout, popup, debugger, syslog, none)");
    }
  }
  if (verb == "log" && (args[1].empty() || args[1].find_first_of("\r\n") != std::string::npos)) {
    return UsageError(self, "the log path must be a non-empty line");
  }

  // The frame has started the library, settings cache and trace settings
  // included.
  CCPath file;
  xTraceInifileGet(file);
  if (verb == "show") {
    Show(file);
    // printf output is buffered, so a failed write may not show until this flush.
    return fflush(stdout) == 0 ? kSuccess : Failure(self, "cannot write standard output");
  }

  if (verb == "on" || verb == "off") {
    xTracesSet(verb == "on");
  } else if (verb == "category") {
    // Only "log" is left for the last branch; its setter returns 1 on success, so it needs no
    // read-back further down.
    xTraceCategorySet(args[1].c_str(), bits);
  } else if (xTraceLogfileSet(args[1].c_str()) != 1) {
    return Failure(self, std::string("cannot write ") + file.FullPath());
  }
  // The switch and category setters report nothing: check the file.
  if (_IniFlush(file) != 1) return Failure(self, std::string("cannot write ") + file.FullPath());
  if (verb == "category") {
    CCString value;
    xGetPrivateProfileCCString("Trace Categories", args[1].c_str(), kMissing, value, file);
    // Only the entry's presence is tested: an empty value passes, since it differs from kMissing.
    if (strcmp(value, kMissing) == 0) return Failure(self, std::string("cannot write ") + file.FullPath());
  } else if (verb == "on" || verb == "off") {
    CCString value;
    xGetPrivateProfileCCString("Trace Settings", "tracesEnabled", kMissing, value, file);
    // The stored word must equal the action exactly: after "on", tracesEnabled has to read "on".
    if (strcmp(value, verb.c_str()) != 0) return Failure(self, std::string("cannot write ") + file.FullPath());
  }
  return kSuccess;
}

// Constructed during static initialisation, which registers the command. The values are positional
// and must follow the field order of Command.
const Registration reg{{"trace", "switch traces and choose where each category goes",
                        "on|off | category NAME OUTPUTS | log PATH | show",
                        "Edits the trace settings file, qxtrace.ini: C:\\qxtrace.ini when that file exists\n"
                        "(drive C: is $QXCOMMON_DRIVE_C, else /), otherwise the one next to qxtool.\n"
                        "Hosts reading the same file pick each change up at their next trace line.\n\n"
                        "  on, off                 switch trace lines on or off (tracesEnabled)\n"
                        "  category NAME OUTPUTS   where NAME's lines go: kinds joined by ';' from\n"
                        "                          log, stdout, popup, debugger, syslog; or none\n"
                        "  log PATH                the trace log file (Windows form or a Linux path)\n"
                        "  show                    the file, the switches, the log and every category\n",
                        &RunTrace}};

}  // namespace
}  // namespace qxtool
