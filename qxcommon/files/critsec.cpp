// qxcommon/files/critsec.cpp — the process critical section on lock files.
//
// The lock is the lock file held open and denied to everybody else; its
// existence means nothing. Two points keep the exclusion sound on Linux,
// where an open file can be removed:
//   - Leave removes the lock file while it still holds it, and only then
//     closes it. A waiter that opened the old file meanwhile finds, once it
//     has its locks, that the path names another file (or none) and opens
//     again (the inode check of the sharing layer).
//   - The lock file is opened without following a symbolic link and without
//     truncating: its content is never used, so a planted link cannot make
//     us empty another file.
// The held names are kept whole, and the lock file is the one formed from
// the name as it was entered, not from the spelling given to Leave.
#include <string.h>
#include <unistd.h>

#include <qxcommon/files.h>

#include "files/retry.h"
#include "files/split.h"
#include "frame/memory.h"
#include "platform/paths.h"
#include "platform/threads.h"

namespace {

struct Held {
  char* name;
  char* lock;  // formed at entry, so leaving needs no memory
  int fd;
  Held* next;
};

qx::platform::StaticMutex g_lock;
Held* g_held = nullptr;  // newest first

// The name with its extension replaced by ".lck", in a block from the seam;
// null when memory is out or the lock file would be the named file itself.
char* LockFileName(const char* name) {
  const size_t len = strlen(name);
  const qx::files::SplitOffsets s = qx::files::SplitOffsetsOf(name, len);
  char* out = static_cast<char*>(qx::Malloc(s.ext + 5));
  if (out == nullptr) return nullptr;
  memcpy(out, name, s.ext);
  memcpy(out + s.ext, ".lck", 5);
  if (strcmp(out, name) == 0) {
    qx::Free(out);
    return nullptr;
  }
  return out;
}

// Names are matched ignoring ASCII case only, whatever the locale.
bool SameIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = *a, y = *b;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

int EnterProcessCriticalSection(const char* name, unsigned long wait) {
  if (name == nullptr || name[0] == '\0') return 0;
  char* lock = LockFileName(name);
  if (lock == nullptr) return 0;
  const size_t nl = strlen(name);
  Held* h = static_cast<Held*>(qx::Malloc(sizeof(Held)));
  char* copy = static_cast<char*>(qx::Malloc(nl + 1));
  if (h == nullptr || copy == nullptr) {
    qx::Free(h);
    qx::Free(copy);
    qx::Free(lock);
    return 0;
  }
  memcpy(copy, name, nl + 1);

  qx::platform::OpenRequest req;
  req.read = req.write = req.create = req.nofollow = true;
  qx::platform::OpenFailure why = qx::platform::OpenFailure::kNone;
  const int fd = qx::files::OpenFdWithRetry(lock, req, qx::platform::kShareDenyReadWrite, wait, &why);
  if (fd < 0) {
    qx::Free(lock);
    qx::Free(h);
    qx::Free(copy);
    return 0;
  }
  h->name = copy;
  h->lock = lock;
  h->fd = fd;
  g_lock.Lock();
  h->next = g_held;
  g_held = h;
  g_lock.Unlock();
  return 1;
}

int LeaveProcessCriticalSection(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  Held* found = nullptr;
  g_lock.Lock();
  for (Held** link = &g_held; *link != nullptr; link = &(*link)->next) {
    if (SameIgnoringCase((*link)->name, name)) {
      found = *link;
      *link = found->next;
      break;
    }
  }
  g_lock.Unlock();
  if (found == nullptr) return 0;
  const qx::platform::NativePath native(found->lock);
  if (native.ok()) (void)unlink(native.c_str());
  close(found->fd);
  qx::Free(found->name);
  qx::Free(found->lock);
  qx::Free(found);
  return 1;
}
