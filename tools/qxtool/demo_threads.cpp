// tools/qxtool/demo_threads.cpp — the demo step for the queue and the pool.
#include <qxcommon/system.h>
#include <qxcommon/threads.h>

#include <atomic>

#include "command.h"

namespace qxtool {
namespace {

// Runs eight summing jobs on a pool and collects their results through one shared queue. Each job
// gets a pointer to its own slot in an array, and every slot points to the same shared block,
// which holds the queue and an atomic counter. The main thread takes exactly one result per job
// and adds them up, so the order in which jobs finish does not matter.
struct Work {
  CMutexQueue results;
  std::atomic<int> done{0};
};

struct Job {
  Work* work;
  int n;
};

// Each job sums 1..n and hands the sum back through the queue.
void SumJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  long sum = 0;
  for (int i = 1; i <= job->n; ++i) sum += i;
  // The sum itself travels in the pointer value; nothing is allocated. Zero would look like the
  // null that the consumer treats as failure, but every sum here is at least 500500.
  job->work->results.Producer(reinterpret_cast<void*>(static_cast<intptr_t>(sum)));
  ++job->work->done;
}

bool DemoThreads(DemoContext& ctx) {
  char host[128];
  if (xGetHostOS(host, sizeof host) == 0) fprintf(ctx.out, "   host: %s\n", host);

  Work work;
  if (work.results.status != 0) return false;
  constexpr int kJobs = 8;
  // Declared outside the pool's scope, as are the results, so both outlive the workers even when a
  // return leaves that scope early.
  Job jobs[kJobs];
  {
    CThreadPool pool(0, 4, 600);
    if (!pool.initialised) return false;
    const DWORD start = xGetTickCount();
    for (int i = 0; i < kJobs; ++i) {
      jobs[i] = Job{&work, 1000 * (i + 1)};
      if (pool.Run(&SumJob, &jobs[i]) != 1) return false;
    }
    fprintf(ctx.out, "   queued %d jobs on a pool of at most 4 threads\n", kJobs);
    long total = 0;
    for (int i = 0; i < kJobs; ++i) {
      void* r = work.results.Consumer(10000);
      if (r == nullptr) return false;
      total += static_cast<long>(reinterpret_cast<intptr_t>(r));
    }
    fprintf(ctx.out, "   %d results came back through a mutex queue in %u ms; their total is %ld\n",
            work.done.load(), static_cast<unsigned>(xGetTickCount() - start), total);
    long expected = 0;
    // The closed form n(n+1)/2 checks the loops: 1000 gives 500500, and all eight jobs together
    // give 102018000.
    for (int i = 0; i < kJobs; ++i) expected += static_cast<long>(jobs[i].n) * (jobs[i].n + 1) / 2;
    if (total != expected) return false;
  }  // the pool waits for its threads here
  fprintf(ctx.out, "   the pool was cleaned up after its jobs ended\n");
  return true;
}

const DemoRegistration reg{{40, "Threads: a thread pool and a mutex queue", &DemoThreads}};

}  // namespace
}  // namespace qxtool
