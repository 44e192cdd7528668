// qxcommon/platform/process.cpp — posix_spawnp children, popen pipes.
//
// A child nobody waits for stays a zombie of its parent until the parent
// exits. For children the caller does not wait for, the spawn is made from an
// intermediate child that exits at once: the caller reaps the intermediate,
// and the real child, orphaned, is reaped by init. Everything the spawn needs
// is built before fork, so the intermediate only spawns, writes one int to a
// close-on-exec pipe and calls _exit.
#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <string.h>
#include <unistd.h>

#include "frame/memory.h"

extern char** environ;

namespace qx::platform {
namespace {

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// waitpid retried on EINTR; false when the child cannot be waited for.
bool WaitFor(pid_t pid, int* status) {
  for (;;) {
    if (waitpid(pid, status, 0) == pid) return true;
    if (errno != EINTR) return false;
  }
}

class SpawnSettings {
 public:
  SpawnSettings() {
    actions_ready_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ready_ = posix_spawnattr_init(&attributes_) == 0;
    if (!actions_ready_ || !attributes_ready_) return;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    ok_ = posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 &&
          posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
          posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
          posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  ~SpawnSettings() {
    if (attributes_ready_) posix_spawnattr_destroy(&attributes_);
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  bool ok() const { return ok_; }
  // posix_spawnp's result: 0, or the error number.
  int Spawn(pid_t* pid, char* const argv[], char* const envp[]) const {
    return posix_spawnp(pid, argv[0], &actions_, &attributes_, argv, envp);
  }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ready_ = false;
  bool attributes_ready_ = false;
  bool ok_ = false;
};

int StartAndWait(const SpawnSettings& settings, char* const argv[], char* const envp[]) {
  pid_t pid = 0;
  if (settings.Spawn(&pid, argv, envp) != 0) return -1;
  int status = 0;
  if (!WaitFor(pid, &status)) return -1;
  return ExitCodeOf(status);
}

int StartDetached(const SpawnSettings& settings, char* const argv[], char* const envp[]) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  const pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (middle == 0) {
    pid_t pid = 0;
    const int error = settings.Spawn(&pid, argv, envp);
    ssize_t written;
    do {
      written = write(report[1], &error, sizeof error);
    } while (written < 0 && errno == EINTR);
    _exit(0);
  }
  close(report[1]);
  int error = -1;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  int status = 0;
  (void)WaitFor(middle, &status);  // fails only when SIGCHLD is ignored: then nothing is left to reap
  return got == static_cast<ssize_t>(sizeof error) && error == 0 ? 0 : -1;
}

}  // namespace

int StartProcess(char* const argv[], char* const envp[], bool wait) noexcept {
  if (argv == nullptr || argv[0] == nullptr || envp == nullptr) return -1;
  const SpawnSettings settings;
  if (!settings.ok()) return -1;
  return wait ? StartAndWait(settings, argv, envp) : StartDetached(settings, argv, envp);
}

char** SnapshotEnvironment(bool (*keep)(const char* entry)) noexcept {
  if (keep == nullptr) return nullptr;
  char** const source = environ;
  size_t count = 0;
  size_t bytes = 1;
  for (char** e = source; e != nullptr && *e != nullptr; ++e) {
    if (!keep(*e)) continue;
    ++count;
    bytes += strlen(*e) + 1;
  }
  const size_t slot_bytes = (count + 1) * sizeof(char*);
  void* block = Malloc(slot_bytes + bytes);
  if (block == nullptr) return nullptr;

  char** slots = static_cast<char**>(block);
  char* text = static_cast<char*>(block) + slot_bytes;
  size_t room = bytes - 1;
  size_t n = 0;
  // Another thread may change the environment meanwhile; never write past
  // what was measured.
  for (char** e = source; e != nullptr && *e != nullptr && n < count; ++e) {
    if (!keep(*e)) continue;
    const size_t length = strlen(*e);
    if (length + 1 > room) break;
    memcpy(text, *e, length + 1);
    slots[n++] = text;
    text += length + 1;
    room -= length + 1;
  }
  slots[n] = nullptr;
  *text = '\0';
  return slots;
}

FILE* OpenPipe(const char* command, const char* mode) noexcept {
  if (command == nullptr || mode == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  char direction = mode[0];
  if (direction != 'r' && direction != 'w') {
    errno = EINVAL;
    return nullptr;
  }
  for (const char* m = mode + 1; *m != '\0'; ++m) {
    if (*m != 't' && *m != 'b' && *m != 'e') {
      errno = EINVAL;
      return nullptr;
    }
  }
  const char runtime_mode[3] = {direction, 'e', '\0'};
  return popen(command, runtime_mode);
}

int ClosePipe(FILE* stream) noexcept {
  if (stream == nullptr) return -1;
  const int status = pclose(stream);
  return status == -1 ? -1 : ExitCodeOf(status);
}

}  // namespace qx::platform
