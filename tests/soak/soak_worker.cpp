// tests/soak/soak_worker.cpp — one of the processes of scripts/soak.
//
//   soak_worker INDEX SECONDS ROLL_BYTES
//
// Drive C: ($QXCOMMON_DRIVE_C) is the soak directory, shared by every
// worker; the worker's own directory is the one its executable lies in (each
// worker runs its own copy, so each has its own scheduler.ini). For SECONDS
// the worker, as an ordinary host of the library:
//   - traces lines in category "soak" into the one trace log C:\trace.log,
//     each "p=INDEX s=SEQ t=MS r=PADDING c=CRC32" (the CRC over the text
//     before " c="), and rolls that log with FOpenRolling once it is larger
//     than ROLL_BYTES, as every other worker does, keeping each generation
//     under a second name so that every line written can be found
//     afterwards;
//   - sets key "seq" of section "pINDEX" of C:\shared.ini to 1, 2, 3...,
//     first checking that the file still holds the previous number (an
//     update lost to another process's rewrite shows there);
//   - adds one to key "counter" of section "shared" inside the process
//     critical section C:\counter, and notes each value it wrote;
//   - runs the scheduler with "soak:tick(wINDEX)" due every second, noting
//     each call's due moment and the moment it came.
// Then it writes what it did to its directory (result.txt, ticks.txt,
// counter.txt) for the checker, and exits 0; 1 when something could not even
// be attempted (start-up, files). Faults the soak looks for are reported in
// result.txt, never by the exit status, so one run shows all of them.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include <qxcommon/config.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>
#include <qxcommon/frame.h>
#include <qxcommon/scheduler.h>

namespace {

constexpr const char* kShared = "C:\\shared.ini";
constexpr const char* kLog = "C:\\trace.log";
constexpr const char* kCounterLock = "C:\\counter";
constexpr unsigned long kLockWait = 120000;
// A trace line every kLineMs; a settings round every kSettingsEvery lines.
constexpr long kLineMs = 20;
constexpr unsigned kSettingsEvery = 12;

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t MonoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

uint32_t Crc32(const char* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= static_cast<unsigned char>(p[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// --- Scheduler calls, noted from pool workers --------------------------------

struct Tick {
  int64_t due;
  int64_t came;
};
Tick* g_ticks = nullptr;
size_t g_tickRoom = 0;
std::atomic<size_t> g_tickCount{0};
std::atomic<unsigned> g_tickOverflow{0};

void OnTick(void* data) {
  auto* block = static_cast<CallBlock*>(data);
  const int64_t came = NowMs();
  const size_t at = g_tickCount.fetch_add(1);
  if (at < g_tickRoom) {
    g_ticks[at].due = block != nullptr ? static_cast<int64_t>(block->runtime) : -1;
    g_ticks[at].came = came;
  } else {
    g_tickOverflow.fetch_add(1);
  }
  delete block;
}

// --- Counters for result.txt ---------------------------------------------------

struct Figures {
  unsigned lines = 0;
  unsigned rolls = 0;           // rolls attempted (FOpenRolling of an oversized log)
  unsigned rollFailures = 0;
  unsigned seq = 0;             // last "seq" written successfully
  unsigned seqWriteFailures = 0;
  unsigned seqLost = 0;         // the file did not hold our previous number
  unsigned counterIncrements = 0;
  unsigned counterFailures = 0;
  unsigned lockFailures = 0;
  int64_t longestSettingsMs = 0;
  size_t heapEarly = 0, heapLate = 0;
};

size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// The native path of a file on drive C:.
bool Native(char (&out)[PATH_MAX], const char* name) {
  const char* drive = getenv("QXCOMMON_DRIVE_C");
  if (drive == nullptr) return false;
  const int n = snprintf(out, sizeof out, "%s/%s", drive, name);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// Keeps the generation `path` names now: a hard link named after its inode,
// made through an open descriptor so that it is exactly the file opened
// even when a roll renames it meanwhile. Whoever comes second finds the
// link there already.
void Keep(const char* path, const char* log) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) == 0) {
    char from[64], to[PATH_MAX + 32];
    snprintf(from, sizeof from, "/proc/self/fd/%d", fd);
    snprintf(to, sizeof to, "%s.ino%llu", log, static_cast<unsigned long long>(st.st_ino));
    (void)linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
  }
  close(fd);
}

// Every worker rolls the one log once it has grown too large: FOpenRolling
// itself must make sure that of several processes rolling at once only one
// moves the file. A single ".old" generation survives a roll, so each
// generation is also kept under a second name of its own, before the roll
// (the live file) and after it (the rolled one), for the checker to read
// every line written.
void MaybeRoll(long rollBytes, Figures& f) {
  static char log[PATH_MAX], old[PATH_MAX];
  static bool named = Native(log, "trace.log") && Native(old, "trace.log.old");
  if (!named) return;
  struct stat st;
  if (stat(log, &st) != 0 || st.st_size <= rollBytes) return;
  Keep(log, log);
  FILE* opened = FOpenRolling(kLog, "a", rollBytes);
  if (opened == nullptr) {
    ++f.rollFailures;
  } else {
    fclose(opened);
  }
  Keep(old, log);
  ++f.rolls;
}

void TraceLine(int index, unsigned seq) {
  char body[160];
  // Lines of varying length, so a line torn or spliced into another shows
  // in its length as well as in its checksum.
  char pad[48];
  const unsigned padLength = (seq * 7u + static_cast<unsigned>(index) * 13u) % static_cast<unsigned>(sizeof pad);
  for (unsigned i = 0; i < padLength; ++i) pad[i] = static_cast<char>('a' + (seq + i) % 26);
  pad[padLength] = '\0';
  const int n = snprintf(body, sizeof body, "p=%d s=%u t=%lld r=%s", index, seq,
                         static_cast<long long>(NowMs()), pad);
  _qxlog("soak", __FILE__, __LINE__, "%s c=%08x\n", body, Crc32(body, static_cast<size_t>(n)));
}

void SettingsRound(int index, FILE* counterOut, Figures& f) {
  const int64_t started = MonoMs();
  char section[16];
  snprintf(section, sizeof section, "p%d", index);

  const int before = xGetPrivateProfileInt(section, "seq", 0, kShared);
  if (before != static_cast<int>(f.seq)) ++f.seqLost;
  if (xWritePrivateProfileInt(section, "seq", static_cast<int>(f.seq + 1), kShared) == 1) {
    ++f.seq;
  } else {
    ++f.seqWriteFailures;
  }

  if (EnterProcessCriticalSection(kCounterLock, kLockWait) != 1) {
    ++f.lockFailures;
  } else {
    const int value = xGetPrivateProfileInt("shared", "counter", 0, kShared) + 1;
    if (xWritePrivateProfileInt("shared", "counter", value, kShared) == 1) {
      ++f.counterIncrements;
      fprintf(counterOut, "%d\n", value);
    } else {
      ++f.counterFailures;
    }
    if (LeaveProcessCriticalSection(kCounterLock) != 1) ++f.lockFailures;
  }
  const int64_t took = MonoMs() - started;
  if (took > f.longestSettingsMs) f.longestSettingsMs = took;
}

bool WriteTicks(const char* path) {
  FILE* out = fopen(path, "w");
  if (out == nullptr) return false;
  const size_t n = g_tickCount.load() < g_tickRoom ? g_tickCount.load() : g_tickRoom;
  for (size_t i = 0; i < n; ++i) {
    fprintf(out, "%lld %lld\n", static_cast<long long>(g_ticks[i].due), static_cast<long long>(g_ticks[i].came));
  }
  return fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: soak_worker INDEX SECONDS ROLL_BYTES\n");
    return 2;
  }
  const int index = atoi(argv[1]);
  const long seconds = atol(argv[2]);
  const long rollBytes = atol(argv[3]);
  char own[PATH_MAX];
  const ssize_t len = readlink("/proc/self/exe", own, sizeof own - 1);
  if (len <= 0) return 1;
  own[len] = '\0';
  if (char* slash = strrchr(own, '/')) *slash = '\0';
  char path[PATH_MAX + 32];

  if (Qxcommon_startup() != 1) {
    fprintf(stderr, "soak_worker %d: start-up failed\n", index);
    return 1;
  }
  g_tickRoom = static_cast<size_t>(seconds) * 2 + 64;
  g_ticks = new (std::nothrow) Tick[g_tickRoom];
  snprintf(path, sizeof path, "%s/counter.txt", own);
  FILE* counterOut = fopen(path, "w");
  if (g_ticks == nullptr || counterOut == nullptr) return 1;

  if (SchedulerStartup() != 0) {
    fprintf(stderr, "soak_worker %d: scheduler start-up failed\n", index);
    return 1;
  }
  char function[32], key[48];
  snprintf(function, sizeof function, "tick(w%d)", index);
  snprintf(key, sizeof key, "soak:%s", function);
  ListOfTimes times;
  symbolic_time_rep everySecond;
  everySecond.delay = 1;  // time 0: due now, then a second after each call
  if (SchedulerAddFunction("soak", function, OnTick) != 1 || times.AddTime(everySecond) != CBR_SUCCESS ||
      SchedulerAdd(key, times) != CBR_SUCCESS) {
    fprintf(stderr, "soak_worker %d: cannot schedule %s\n", index, key);
    return 1;
  }

  Figures f;
  const int64_t start = MonoMs();
  const int64_t end = start + seconds * 1000;
  const int64_t earlyMark = start + seconds * 1000 / 6;
  const int64_t lateMark = end - 3000;
  int64_t next = start;
  for (unsigned seq = 1;; ++seq) {
    const int64_t now = MonoMs();
    if (now >= end) break;
    if (f.heapEarly == 0 && now >= earlyMark) f.heapEarly = HeapInUse();
    if (f.heapLate == 0 && now >= lateMark) f.heapLate = HeapInUse();
    TraceLine(index, seq);
    f.lines = seq;
    MaybeRoll(rollBytes, f);
    if (seq % kSettingsEvery == static_cast<unsigned>(index) % kSettingsEvery) SettingsRound(index, counterOut, f);
    next += kLineMs;
    const int64_t wait = next - MonoMs();
    if (wait > 0) {
      usleep(static_cast<useconds_t>(wait * 1000));
    } else if (wait < -1000) {
      next = MonoMs();  // far behind (a long wait for a file): no burst to catch up
    }
  }

  SchedulerShutdown();
  const int closed = fclose(counterOut);
  snprintf(path, sizeof path, "%s/ticks.txt", own);
  const bool ticksWritten = WriteTicks(path);
  snprintf(path, sizeof path, "%s/result.txt", own);
  FILE* out = fopen(path, "w");
  if (out == nullptr || closed != 0 || !ticksWritten) return 1;
  fprintf(out,
          "lines=%u\nrolls=%u\nroll_failures=%u\nseq=%u\nseq_write_failures=%u\nseq_lost=%u\n"
          "counter_increments=%u\ncounter_failures=%u\nlock_failures=%u\nlongest_settings_ms=%lld\n"
          "tick_overflow=%u\nheap_early=%zu\nheap_late=%zu\n",
          f.lines, f.rolls, f.rollFailures, f.seq, f.seqWriteFailures, f.seqLost, f.counterIncrements,
          f.counterFailures, f.lockFailures, static_cast<long long>(f.longestSettingsMs), g_tickOverflow.load(),
          f.heapEarly, f.heapLate);
  if (fclose(out) != 0) return 1;
  delete[] g_ticks;
  Qxcommon_cleanup();
  return 0;
}
