// tools/qxtool/cmd_lock.cpp — `qxtool lock NAME -- COMMAND...`: a command run
// while holding a process critical section.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <qxcommon/files.h>

#include "command.h"

// Runs a command as a child while holding a lock shared between processes, and passes on the
// command's exit status. RunLock parses the arguments, enters the critical section, ignores SIGINT
// and SIGQUIT, and calls RunCommand, which spawns the child and waits for it. Afterwards the
// signals are restored and the section is left, whether or not the command could be started. Usage
// errors return before the section is entered, so they have nothing to release.
extern char** environ;

namespace qxtool {
namespace {

bool ParseWait(const std::string& text, unsigned long* out) {
  // strtoul by itself would accept leading blanks and a sign, and turn "-1" into the largest
  // value, which means waiting forever here.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoul sets errno on overflow but does not clear it on success, so an old value would look
  // like an error.
  errno = 0;
  char* end = nullptr;
  const unsigned long v = strtoul(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

// Runs argv with the default signal handling and waits for it; its exit
// status, 128 + signal when it was killed, -1 when it cannot be started.
int RunCommand(const std::vector<std::string>& words, std::string* error) {
  std::vector<char*> argv;
  std::vector<std::string> copy = words;
  // argv holds pointers into the strings of `copy`, so `copy` must neither change nor go away
  // before the spawn.
  for (std::string& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  // RunLock has set both signals to be ignored, and an ignored signal stays ignored in a spawned
  // program; without this reset the command could not be interrupted from the terminal.
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // The error number is returned, not left in errno. The name is looked up in PATH when it has no
  // slash.
  const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    *error = std::string("cannot run '") + words[0] + "': " + strerror(rc);
    return -1;
  }
  int status = 0;
  // A signal handled in this process can cut the wait short; the child is still running then, so
  // the wait is taken up again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      *error = std::string("lost the command: ") + strerror(errno);
      return -1;
    }
  }
  // An exit with 3 gives 3; a death by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunLock(const Command& self, const Args& args) {
  unsigned long wait = ULONG_MAX;  // as long as it takes
  size_t i = 0;
  // Options end at the first word that does not begin with "--", or at a bare "--".
  for (; i < args.size() && args[i].rfind("--", 0) == 0 && args[i] != "--"; ++i) {
    if (args[i] == "--wait") {
      if (i + 1 >= args.size() || !ParseWait(args[i + 1], &wait)) {
        return UsageError(self, "--wait needs a number of milliseconds");
      }
      // Steps over the number; the loop's own increment steps over the option.
      ++i;
    } else {
      return UsageError(self, "unknown option '" + args[i] + "'");
    }
  }
  if (i >= args.size() || args[i] == "--") return UsageError(self, "missing the lock's NAME");
  const std::string name = args[i++];
  // Such a name would be its own lock file, which the library refuses.
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".lck") == 0)
    return UsageError(self, "the NAME cannot end in .lck: its lock file is NAME with the extension .lck");
  if (i >= args.size() || args[i] != "--") return UsageError(self, "expected '--' before the command");
  ++i;
  if (i >= args.size()) return UsageError(self, "missing the COMMAND to run");
  // Everything after the separator belongs to the command, even words that begin with "--".
  const std::vector<std::string> command(args.begin() + static_cast<long>(i), args.end());

  // Entered before the signals are ignored, so an interrupt can still end a long wait for the
  // lock.
  if (EnterProcessCriticalSection(name.c_str(), wait) != 1) {
    return Failure(self, "the lock '" + name + "' was not obtained" +
                             (wait == ULONG_MAX ? std::string() : " within " + std::to_string(wait) + " ms"));
  }
  // While the command runs, an interrupt is the command's to handle; the
  // lock is released once it has ended.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  std::string error;
  const int status = RunCommand(command, &error);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  LeaveProcessCriticalSection(name.c_str());
  // A negative status can only mean that RunCommand failed, since exit codes and 128 + signal are
  // not negative.
  if (status < 0) return Failure(self, error);
  return status;
}

const Registration reg{
    {"lock", "run a command while holding a process critical section",
     "[--wait MS] NAME -- COMMAND [ARGUMENT...]",
     "Enters the process critical section NAME (a path: the lock file is NAME\n"
     "with its extension replaced by \".lck\"), runs COMMAND without a shell,\n"
     "and leaves the section when the command has ended. Every process that\n"
     "uses the same NAME, spelled alike, runs one at a time. NAME itself cannot\n"
     "end in \".lck\".\n\n"
     "  --wait MS   give up after MS milliseconds (0: do not wait); without it,\n"
     "              wait as long as it takes\n\n"
     "Exit status: the command's (128 + signal when it was killed); 1 when the\n"
     "lock was not obtained or the command could not be started; 2 on a usage\n"
     "error.",
     &RunLock}};

}  // namespace
}  // namespace qxtool
