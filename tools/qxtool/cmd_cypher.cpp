// tools/qxtool/cmd_cypher.cpp — `qxtool cypher`: key-cypher strings for
// credentials kept in settings files.
//
// A secret is never taken from the command line (other users can read it
// in the process list) and never printed, except by `reveal`. Buffers that
// held one are wiped before the command ends.
#include <qxcommon/scrambling.h>

#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

// The longest text a key-cypher string holds.
constexpr size_t kMaxSecret = 1020;
// Room for the longest key-cypher string and its NUL.
constexpr size_t kMaxCypher = 12 + 4 * kMaxSecret + 1;

// A secret's buffer, wiped when it goes. Unscrambling needs room for the
// whole record (two bytes a character and six), not only for the text.
struct Secret {
  char text[2 * kMaxSecret + 8] = {};
  ~Secret() { explicit_bzero(text, sizeof text); }
};

enum class ReadResult { kOk, kEmpty, kTooLong, kError };

// Reads one line from standard input into `s`, without echo when standard
// input is a terminal (the prompt then goes to standard error).
ReadResult ReadSecret(Secret& s, const char* prompt) {
  const bool tty = isatty(STDIN_FILENO) == 1;
  termios saved {};
  if (tty) {
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return ReadResult::kError;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    fputs(prompt, stderr);
    fflush(stderr);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) return ReadResult::kError;
  }
  size_t n = 0;
  bool too_long = false, got = false;
  int c;
  while ((c = fgetc(stdin)) != EOF && c != '\n') {
    got = true;
    if (n < kMaxSecret + 1) s.text[n++] = static_cast<char>(c);
    else too_long = true;
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (ferror(stdin)) return ReadResult::kError;
  if (n > 0 && s.text[n - 1] == '\r') --n;
  s.text[n] = '\0';
  if (too_long || n > kMaxSecret) return ReadResult::kTooLong;
  if (!got || n == 0) return ReadResult::kEmpty;
  if (strlen(s.text) != n) return ReadResult::kError;  // a NUL inside
  return ReadResult::kOk;
}

int SecretFailure(const Command& self, ReadResult r) {
  switch (r) {
    case ReadResult::kEmpty: return Failure(self, "no secret given (an empty line)");
    case ReadResult::kTooLong: return Failure(self, "the secret is longer than 1020 characters");
    default: return Failure(self, "cannot read the secret from standard input");
  }
}

// The key-cypher string: the argument, or the first line of standard input.
bool ReadCypher(const Args& args, std::string& cypher) {
  if (args.size() > 1 && args[1] != "-") {
    cypher = args[1];
    return true;
  }
  char line[kMaxCypher + 2];
  if (fgets(line, sizeof line, stdin) == nullptr) return false;
  line[strcspn(line, "\r\n")] = '\0';
  cypher = line;
  return true;
}

int Make(const Command& self) {
  Secret s;
  const ReadResult r = ReadSecret(s, "Secret: ");
  if (r != ReadResult::kOk) return SecretFailure(self, r);
  char out[kMaxCypher];
  MakeKeyCypherStr(s.text, out, sizeof out);
  if (out[0] == '\0') return Failure(self, "the key-cypher string could not be made");
  printf("%s\n", out);
  return kSuccess;
}

int Check(const Command& self, const std::string& cypher) {
  // The secret is scrambled the way the stored one was and compared in that
  // form, so its clear text is never compared or copied elsewhere.
  unsigned char record[6 + 2 * kMaxSecret + 2] = {};
  if (KeyCypherValueOf(cypher.c_str(), record, sizeof record) != 1)
    return Failure(self, "not a key-cypher string this tool can read");
  Secret s;
  const ReadResult r = ReadSecret(s, "Secret to check: ");
  if (r != ReadResult::kOk) return SecretFailure(self, r);
  unsigned char units[2 * kMaxSecret] = {};
  const size_t n = strlen(s.text);
  for (size_t i = 0; i < n; ++i) {
    const int unit = static_cast<signed char>(s.text[i]);
    units[2 * i] = static_cast<unsigned char>(static_cast<unsigned>(unit) >> 8);
    units[2 * i + 1] = static_cast<unsigned char>(unit);
  }
  const int good = GoodPassword(units, static_cast<unsigned>(2 * n), record);
  explicit_bzero(units, sizeof units);
  explicit_bzero(record, sizeof record);
  if (good != 1) {
    printf("does not match\n");
    return kFailure;
  }
  printf("matches\n");
  return kSuccess;
}

int Reveal(const Command& self, const std::string& cypher) {
  if (StrIsKeyCypher(cypher.c_str()) != 1) return Failure(self, "not a key-cypher string");
  Secret s;
  GetPasswordFromKeyCypherStr(cypher.c_str(), s.text, sizeof s.text);
  if (s.text[0] == '\0') return Failure(self, "the key-cypher string holds no text this tool can read");
  printf("%s\n", s.text);
  return kSuccess;
}

int RunCypher(const Command& self, const Args& args) {
  if (args.empty()) return UsageError(self, "missing the action: make, check or reveal");
  const std::string& op = args[0];
  if (op == "make") {
    if (args.size() > 1) return UsageError(self, "make takes no argument: it reads the secret from standard input");
    return Make(self);
  }
  if (op != "check" && op != "reveal") return UsageError(self, "unknown action '" + op + "' (make, check or reveal)");
  if (args.size() > 2) return UsageError(self, "unexpected argument '" + args[2] + "'");
  if (op == "check" && (args.size() < 2 || args[1] == "-"))
    return UsageError(self, "check needs the key-cypher string as its argument (the secret comes from standard input)");
  std::string cypher;
  if (!ReadCypher(args, cypher)) return Failure(self, "cannot read the key-cypher string from standard input");
  return op == "check" ? Check(self, cypher) : Reveal(self, cypher);
}

const Registration reg{
    {"cypher", "key-cypher strings for credentials in settings files", "make | check CYPHER | reveal [CYPHER|-]",
     "  make           reads a secret (one line, at most 1020 characters) from\n"
     "                 standard input, without echo on a terminal, and prints its\n"
     "                 key-cypher string, to be stored in a settings file.\n"
     "  check CYPHER   reads a secret the same way and tells whether it is the one\n"
     "                 scrambled in CYPHER: exit 0 \"matches\", 1 \"does not match\".\n"
     "  reveal         prints the secret scrambled in CYPHER (the argument, or the\n"
     "                 first line of standard input) in clear.\n\n"
     "Key-cypher strings only hide credentials from casual reading; this is not\n"
     "encryption, and anyone with this tool can reveal them. Keep the files that\n"
     "hold them readable by their owner only. Secrets are never taken from the\n"
     "command line, and nothing is shown in clear except by reveal.\n\n"
     "The library-wide password is stored this way as 'Password=CYPHER' under\n"
     "'[qxcommon]' in $QXCOMMON_PASSWORD_FILE (default /etc/qxcommon/qxpassword.ini),\n"
     "a file of mode 0600.",
     &RunCypher}};

}  // namespace
}  // namespace qxtool
