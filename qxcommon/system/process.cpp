// qxcommon/system/process.cpp — xSystem, and pipes to commands under the
// pipe lock.
//
// The child's environment is a snapshot of the caller's, taken when the child
// is started, without the entries that mention AP_PARENT_PID: such a variable
// describes the caller's own parent and must not be handed one generation on.
// The test is on the whole entry text (name or value) and case-sensitive.
#include <qxcommon/system.h>

#include <string.h>

#include "frame/memory.h"
#include "platform/process.h"
#include "system/cmdline.h"
#include "threads/global_lock.h"

namespace {

constexpr const char kHiddenVariable[] = "AP_PARENT_PID";

// Opening and closing pipes one at a time in the process.
qx::GlobalLock g_pipe_lock;

bool Inherited(const char* entry) { return strstr(entry, kHiddenVariable) == nullptr; }

}  // namespace

int xSystem(const char* commandLine, int wait) {
  if (commandLine == nullptr || commandLine[0] == '\0') return -1;
  char** argv = nullptr;
  int argc = 0;
  if (qx::SplitCommandLine(commandLine, &argv, &argc) != qx::SplitResult::kOk) return -1;
  char** envp = qx::platform::SnapshotEnvironment(Inherited);
  if (envp == nullptr) {
    qx::Free(argv);
    return -1;
  }
  const int result = qx::platform::StartProcess(argv, envp, wait != 0);
  qx::Free(envp);
  qx::Free(argv);
  return result;
}

FILE* xPopen(const char* command, const char* mode) {
  if (command == nullptr || mode == nullptr) return nullptr;
  qx::GlobalLockGuard guard(g_pipe_lock);
  return qx::platform::OpenPipe(command, mode);
}

int xPclose(FILE* stream) {
  if (stream == nullptr) return -1;
  qx::GlobalLockGuard guard(g_pipe_lock);
  return qx::platform::ClosePipe(stream);
}
