// examples/thread_pool.cpp — producers on the thread pool, one consumer:
// jobs queue numbered items into a mutex queue, the main thread takes them.
#include <qxcommon/qxcommon.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int kProducers = 4;
constexpr int kItemsEach = 1000;

struct Work {
  CMutexQueue* queue;
  int first;  // this producer's first item number
};

void Produce(void* argument) {
  const Work* work = static_cast<Work*>(argument);
  for (int i = 0; i < kItemsEach; ++i) {
    // An item is an opaque pointer; a number that is never 0 will do here.
    std::uintptr_t item = static_cast<std::uintptr_t>(work->first + i);
    while (work->queue->Producer(reinterpret_cast<void*>(item)) != 0) VThreadYield();
  }
}

}  // namespace

int main() {
  CMutexQueue queue;
  CThreadPool pool(0, kProducers, 60);
  if (queue.status != 0 || pool.initialised != 1) return 1;

  Work work[kProducers];
  for (int p = 0; p < kProducers; ++p) {
    work[p] = Work{&queue, 1 + p * kItemsEach};
    if (pool.Run(Produce, &work[p]) != 1) return 1;
  }

  long long sum = 0;
  int taken = 0;
  while (taken < kProducers * kItemsEach) {
    void* item = queue.Consumer(5000);  // wait up to 5 s for the next one
    if (item == nullptr) break;
    sum += static_cast<long long>(reinterpret_cast<std::uintptr_t>(item));
    ++taken;
  }
  const long long n = kProducers * kItemsEach;
  std::printf("consumed %d items, sum %lld (expected %lld)\n", taken, sum, n * (n + 1) / 2);
  return taken == n && sum == n * (n + 1) / 2 ? 0 : 1;
}
