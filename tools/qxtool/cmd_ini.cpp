// tools/qxtool/cmd_ini.cpp — `qxtool ini`: settings files through the cache.
//
// Every access goes through the library's cache, with its sharing modes
// (a file another process is writing is waited for, up to 10 s) and its
// change detection, exactly as a host program would see the file.
#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/strings.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

// Tells a missing key from an empty value.
const char kMissing[] = "__invalid_value__";

bool HasLineEnd(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }
bool OuterBlank(const std::string& s) {
  // The test for empty comes first because front() and back() need at least one character.
  return !s.empty() && (strchr(" \t", s.front()) != nullptr || strchr(" \t", s.back()) != nullptr);
}

// Why the file format could not hold this text; "" when it can.
std::string SectionProblem(const std::string& s) {
  // First, so that the later tests work on a name with at least one character.
  if (s.empty()) return "a section name cannot be empty";
  if (HasLineEnd(s)) return "a section name cannot hold a line end";
  if (s.find(']') != std::string::npos) return "a section name cannot hold ']'";
  if (OuterBlank(s)) return "a section name cannot begin or end with a blank";
  return "";
}
// Only the first character is barred from being a comment or section mark: ";a" is refused, "a;b"
// passes. An '=' is refused at any position, as it would end the key early.
std::string KeyProblem(const std::string& k) {
  if (k.empty()) return "a key cannot be empty";
  if (HasLineEnd(k)) return "a key cannot hold a line end";
  if (k.find('=') != std::string::npos) return "a key cannot hold '='";
  if (strchr("[;#:", k[0]) != nullptr) return "a key cannot begin with '[', ';', '#' or ':'";
  if (OuterBlank(k)) return "a key cannot begin or end with a blank";
  return "";
}

// The library's start-up (in main) brings the cache up; asking again only
// confirms it is there. It is never torn down here: it belongs to the
// library's clean-up, which the other services rely on.
struct Cache {
  // Only a result of 1 counts as started; RunIni reports anything else as lack of memory.
  Cache() : ok(IniCacheStartup() == 1) {}
  bool ok;
};

// A path that stat cannot reach counts as no directory, which lets `set` go on and create a new
// file.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False for every failure of stat, so a file behind an unreadable directory is reported as not
// existing too.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

void PrintList(CCDelimitedStringList& list) {
  for (int i = 0; i < list.Size(); ++i) printf("%s\n", list.Get(i));
}

// Asks for the list of section names by passing null for both section and key, then looks for an
// exact match after folding.
bool HasSection(const std::string& file, const std::string& section) {
  CCDelimitedStringList list;
  xGetPrivateProfileStringList(nullptr, nullptr, kMissing, list, file.c_str());
  // The names come lower-cased; fold the asked name the same way (A-Z only).
  std::string lower = section;
  for (char& c : lower) {
    // Bytes outside A-Z stay as they are, whatever the locale, so the letters of a UTF-8 name
    // beyond ASCII must be given in the same case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (int i = 0; i < list.Size(); ++i) {
    if (lower == list.Get(i)) return true;
  }
  return false;
}

// The checks run from cheap to costly: the number of arguments, the text of the names, the kind of
// file, then the cache. A usage error is therefore reported before any settings file is read or
// written.
int RunIni(const Command& self, const Args& args) {
  if (args.empty()) return UsageError(self, "missing the action: get, set, delete, sections or keys");
  const std::string& verb = args[0];
  struct Shape { const char* verb; size_t min, max; };
  // The counts include the verb: `get FILE SECTION KEY` is 4, and `delete` takes 3 for a whole
  // section or 4 for one key.
  const Shape shapes[] = {{"get", 4, 4}, {"set", 5, 5}, {"delete", 3, 4}, {"sections", 2, 2}, {"keys", 3, 3}};
  const Shape* shape = nullptr;
  for (const Shape& s : shapes) {
    if (verb == s.verb) shape = &s;
  }
  if (shape == nullptr) return UsageError(self, "unknown action '" + verb + "' (get, set, delete, sections or keys)");
  if (args.size() < shape->min) return UsageError(self, "too few arguments for '" + verb + "'");
  if (args.size() > shape->max) return UsageError(self, "too many arguments for '" + verb + "'");
  // In range for every verb, since the smallest minimum in the table is 2.
  const std::string& file = args[1];
  if (file.empty()) return UsageError(self, "the file name is empty");
  // The checks go by position, as every verb that takes a section has it third and every verb that
  // takes a key has it fourth.
  if (args.size() > 2) {
    const std::string why = SectionProblem(args[2]);
    if (!why.empty()) return UsageError(self, why);
  }
  if (args.size() > 3) {
    const std::string why = KeyProblem(args[3]);
    if (!why.empty()) return UsageError(self, why);
  }
  // Only `set` gets as far as a fifth argument. An empty value is allowed, unlike an empty section
  // or key.
  if (args.size() > 4 && HasLineEnd(args[4])) return UsageError(self, "a value cannot hold a line end");
  if (IsDirectory(file)) return Failure(self, file + " is a directory");

  Cache cache;
  if (!cache.ok) return Failure(self, "out of memory");
  // A read from a missing file is an error here instead of an empty answer; `set` and `delete`
  // skip this test and leave the file to the write call.
  const bool reading = verb == "get" || verb == "sections" || verb == "keys";
  if (reading && !Exists(file)) return Failure(self, file + " does not exist");

  if (verb == "get") {
    CCString value;
    xGetPrivateProfileCCString(args[2].c_str(), args[3].c_str(), kMissing, value, file.c_str());
    // The default comes back when the key is absent, so an existing key with an empty value prints
    // an empty line and succeeds.
    if (strcmp(value, kMissing) == 0) {
      return Failure(self, "no key '" + args[3] + "' in section '" + args[2] + "' of " + file);
    }
    // The cast is needed because printf's variable arguments would not convert the CCString to a C
    // string.
    printf("%s\n", static_cast<const char*>(value));
  } else if (verb == "set") {
    if (xWritePrivateProfileString(args[2].c_str(), args[3].c_str(), args[4].c_str(), file.c_str()) != 1) {
      return Failure(self, "cannot write " + file + " (busy for more than 10 s, unreadable, read-only, "
                           "its directory missing, or the disk full)");
    }
  } else if (verb == "delete") {
    // A null key asks for the whole section to go; with a key, the null value in the call below
    // deletes that key alone.
    const char* key = args.size() > 3 ? args[3].c_str() : nullptr;
    if (xWritePrivateProfileString(args[2].c_str(), key, nullptr, file.c_str()) != 1) {
      return Failure(self, "cannot write " + file);
    }
  } else if (verb == "sections") {
    CCDelimitedStringList list;
    xGetPrivateProfileStringList(nullptr, nullptr, kMissing, list, file.c_str());
    // A list holding just the marker means nothing was found: nothing is printed and the command
    // still succeeds.
    if (!(list.Size() == 1 && strcmp(list.Get(0), kMissing) == 0)) PrintList(list);
  } else {
    // Asked separately so that a section without keys prints nothing and succeeds, while an absent
    // section fails.
    if (!HasSection(file, args[2])) return Failure(self, "no section '" + args[2] + "' in " + file);
    CCDelimitedStringList list;
    xGetPrivateProfileStringList(args[2].c_str(), nullptr, kMissing, list, file.c_str());
    if (!(list.Size() == 1 && strcmp(list.Get(0), kMissing) == 0)) PrintList(list);
  }
  // Output may still sit in the buffer, so a full disk or closed output can show only at this
  // flush; without it the command would report success.
  return fflush(stdout) == 0 ? kSuccess : Failure(self, "cannot write standard output");
}

const Registration reg{
    {"ini", "read and write settings files", "get|set|delete|sections|keys FILE [SECTION [KEY [VALUE]]]",
     "  get FILE SECTION KEY          prints the value (exit 1 when the key is missing)\n"
     "  set FILE SECTION KEY VALUE    sets the key; the file is created when missing\n"
     "  delete FILE SECTION [KEY]     deletes the key, or the whole section\n"
     "  sections FILE                 prints the section names, in lower case, sorted\n"
     "  keys FILE SECTION             prints the keys of the section, sorted\n\n"
     "Section and key names are matched without regard to case. The file is\n"
     "read and written as every program using the library does: a file another\n"
     "process is writing is waited for (up to 10 s), and a write replaces the\n"
     "file whole, in its normal form (sorted, lower-cased section names, CR LF\n"
     "line ends, comments dropped), keeping what other processes wrote meanwhile.\n"
     "Names and values cannot hold line ends; keys cannot hold '=' or begin with\n"
     "'[', ';', '#' or ':'; section names cannot hold ']' (exit 2).",
     &RunIni}};

}  // namespace
}  // namespace qxtool
