// bench/threads_bench.cpp — hand-off through the mutex queue against a
// std::mutex + std::condition_variable deque (1 and 4 producers, 1 and 4
// consumers), and small jobs through the thread pool against
// boost::asio::thread_pool (when Boost is installed). Cases run as
// Ours/<case>, Peer_std/<case> and Peer_asio/<case>.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <qxcommon/threads.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef QX_BENCH_BOOST_ASIO
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#endif

namespace {

// Measures passing pointer-sized items through two queues, and running tiny jobs on one or two
// thread pools. OurQueue and StdQueue offer the same Push and Pop, so the HandOff and PushPop
// templates run identical code around either. The pool cases count finished jobs in an atomic and
// end a pass only when the count is complete. Hand-off and pool cases report wall-clock time,
// since much of their work happens outside the timing thread.
constexpr int kItems = 100000;  // per iteration, over all producers
// Items run from 1 to kItems, so none can equal this value.
constexpr uintptr_t kStop = ~uintptr_t{0};

class OurQueue {
 public:
  OurQueue() { InitializeMutexQueue(&q_); }
  ~OurQueue() { CleanupMutexQueue(&q_); }
  void Push(void* p) { Producer(&q_, p); }
  void* Pop() { return Consumer(&q_, 0xFFFFFFFFul); }

 private:
  MutexQueue q_{};
};

class StdQueue {
 public:
  void Push(void* p) {
    {
      std::lock_guard<std::mutex> g(m_);
      items_.push_back(p);
    }
    // Called after the lock is released, so a woken consumer does not run straight into a held
    // mutex.
    cv_.notify_one();
  }
  void* Pop() {
    std::unique_lock<std::mutex> g(m_);
    // The predicate covers spurious wake-ups as well as an item pushed before the wait began.
    cv_.wait(g, [&] { return !items_.empty(); });
    void* p = items_.front();
    items_.pop_front();
    return p;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<void*> items_;
};

template <class Queue>
void HandOff(benchmark::State& state) {
  const int producers = static_cast<int>(state.range(0));
  const int consumers = static_cast<int>(state.range(1));
  for (auto _ : state) {
    // Queue and threads are new on every pass, so starting and joining them is part of the time.
    Queue q;
    std::atomic<uintptr_t> sum{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < consumers; ++c)
      threads.emplace_back([&] {
        // Summed locally and added once at the end, so consumers do not contend for the shared
        // total on every item.
        uintptr_t local = 0;
        for (;;) {
          const auto v = reinterpret_cast<uintptr_t>(q.Pop());
          if (v == kStop) break;
          local += v;
        }
        sum += local;
      });
    std::vector<std::thread> makers;
    for (int p = 0; p < producers; ++p)
      makers.emplace_back([&, p] {
        // Producers interleave: with four, producer 1 pushes 2, 6, 10 and so on, and each item
        // goes in once. The + 1 avoids a null pointer.
        for (int i = p; i < kItems; i += producers) q.Push(reinterpret_cast<void*>(static_cast<uintptr_t>(i + 1)));
      });
    for (auto& t : makers) t.join();
    // Sent only after all producers are joined, so the stops follow the last item. A consumer
    // leaves after one stop, so there must be one for each.
    for (int c = 0; c < consumers; ++c) q.Push(reinterpret_cast<void*>(kStop));
    for (auto& t : threads) t.join();
    benchmark::DoNotOptimize(sum.load());
  }
  state.SetItemsProcessed(state.iterations() * kItems);
}

void HandOffArgs(benchmark::internal::Benchmark* b) {
  for (int p : {1, 4})
    for (int c : {1, 4}) b->Args({p, c});
  b->ArgNames({"producers", "consumers"})->UseRealTime()->MinTime(0.3);
}

// One thread, no contention: the cost of one item through each queue.
template <class Queue>
void PushPop(benchmark::State& state) {
  Queue q;
  uintptr_t v = 1;
  for (auto _ : state) {
    q.Push(reinterpret_cast<void*>(v));
    // Using the popped value makes each pass depend on the last. The pointers are never
    // dereferenced.
    v += reinterpret_cast<uintptr_t>(q.Pop());
  }
  benchmark::DoNotOptimize(v);
  state.SetItemsProcessed(state.iterations());
}
void Ours_PushPop(benchmark::State& s) { PushPop<OurQueue>(s); }
void Peer_std_PushPop(benchmark::State& s) { PushPop<StdQueue>(s); }
BENCHMARK(Ours_PushPop)->Name("Ours/PushPop");
BENCHMARK(Peer_std_PushPop)->Name("Peer_std/PushPop");

void Ours_HandOff(benchmark::State& s) { HandOff<OurQueue>(s); }
void Peer_std_HandOff(benchmark::State& s) { HandOff<StdQueue>(s); }
BENCHMARK(Ours_HandOff)->Name("Ours/HandOff")->Apply(HandOffArgs);
BENCHMARK(Peer_std_HandOff)->Name("Peer_std/HandOff")->Apply(HandOffArgs);

// --- Small jobs on four threads ------------------------------------------------

constexpr int kJobs = 20000;  // per iteration

// Relaxed order is enough, because the jobs share nothing but the count.
void Tick(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1, std::memory_order_relaxed); }

void WaitFor(const std::atomic<int>& counter, int n) {
  while (counter.load(std::memory_order_acquire) < n) std::this_thread::yield();
}

void Ours_SmallJobs(benchmark::State& state) {
  CThreadPool pool(4, 4, 600);
  std::atomic<int> done{0};
  // The counter is never reset, so the target grows with it: 20000 after the first pass, 40000
  // after the second.
  int expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kJobs; ++i) pool.Run(&Tick, &done);
    expected += kJobs;
    // No job is left when a pass ends, so none can touch done after it goes out of scope.
    WaitFor(done, expected);
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(Ours_SmallJobs)->Name("Ours/SmallJobs")->UseRealTime()->MinTime(0.3);

#ifdef QX_BENCH_BOOST_ASIO
void Peer_asio_SmallJobs(benchmark::State& state) {
  boost::asio::thread_pool pool(4);
  std::atomic<int> done{0};
  int expected = 0;
  for (auto _ : state) {
    for (int i = 0; i < kJobs; ++i) boost::asio::post(pool, [&done] { Tick(&done); });
    expected += kJobs;
    WaitFor(done, expected);
  }
  pool.join();
  state.SetItemsProcessed(state.iterations() * kJobs);
}
BENCHMARK(Peer_asio_SmallJobs)->Name("Peer_asio/SmallJobs")->UseRealTime()->MinTime(0.3);
#endif

}  // namespace

BENCHMARK_MAIN();
