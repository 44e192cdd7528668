// qxcommon/system/process.cpp — xSystem, and pipes to commands under the
// pipe lock.
//
// The child's environment is a snapshot of the caller's, taken when the child
// is started, without the entries that mention AP_PARENT_PID: such a variable
// describes the caller's own parent and must not be handed one generation on.
// The test is on the whole entry text (name or value) and case-sensitive.
#include <qxcommon/system.h>

#include <string.h>
#include <unistd.h>

#include "frame/memory.h"
#include "platform/process.h"
#include "system/cmdline.h"
#include "threads/global_lock.h"

extern char** environ;

namespace {

constexpr const char kHiddenVariable[] = "AP_PARENT_PID";

// Opening and closing pipes one at a time in the process.
qx::GlobalLock g_pipe_lock;

bool Inherited(const char* entry) { return strstr(entry, kHiddenVariable) == nullptr; }

// The filtered environment as one block from the allocation seam: the entry
// pointers (null-terminated), then the entries, each with its NUL, closed by
// one more NUL. Null when the block cannot be allocated.
char** CopyEnvironment() {
  char** const source = environ;
  size_t count = 0;
  size_t bytes = 1;
  for (char** e = source; e != nullptr && *e != nullptr; ++e) {
    if (!Inherited(*e)) continue;
    ++count;
    bytes += strlen(*e) + 1;
  }
  const size_t slot_bytes = (count + 1) * sizeof(char*);
  void* block = qx::Malloc(slot_bytes + bytes);
  if (block == nullptr) return nullptr;

  char** slots = static_cast<char**>(block);
  char* text = static_cast<char*>(block) + slot_bytes;
  size_t room = bytes - 1;
  size_t n = 0;
  // Another thread may change the environment meanwhile; never write past
  // what was measured.
  for (char** e = source; e != nullptr && *e != nullptr && n < count; ++e) {
    if (!Inherited(*e)) continue;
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

}  // namespace

int xSystem(const char* commandLine, int wait) {
  if (commandLine == nullptr || commandLine[0] == '\0') return -1;
  char** argv = nullptr;
  int argc = 0;
  if (qx::SplitCommandLine(commandLine, &argv, &argc) != qx::SplitResult::kOk) return -1;
  char** envp = CopyEnvironment();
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
