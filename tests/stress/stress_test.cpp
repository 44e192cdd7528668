// tests/stress/stress_test.cpp — every threaded part driven from many
// threads at once, with invariants checked exactly: nothing lost, nothing
// doubled, nothing torn, and no hang (waits for the work to complete are
// bounded, so a lost wake-up fails its case instead of stalling the run).
//
// QX_STRESS_SCALE multiplies the operations of every case (default 1: a
// few seconds a case under ThreadSanitizer on two cores). scripts/stress
// runs the suite at a large scale.
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <qxcommon/config.h>
#include <qxcommon/containers.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/frame.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/strings.h>
#include <qxcommon/threads.h>
#include <qxcommon/tunnels.h>

#include "platform/clock.h"
#include "platform/module.h"
#include "scheduler/service.h"
#include "support/tempdir.h"
#include "threads/threads_testing.h"

namespace {

// --- Load and bounded waits -------------------------------------------------------

int Scale() {
  static const int scale = [] {
    const char* text = getenv("QX_STRESS_SCALE");
    const long v = text != nullptr ? strtol(text, nullptr, 10) : 1;
    return v < 1 ? 1 : v > 100000 ? 100000 : static_cast<int>(v);
  }();
  return scale;
}

// More threads than a CI machine has cores, so that preemption lands everywhere.
constexpr int kThreads = 8;

// Waits until `done` holds, giving up after `seconds` (a deadlock or a lost
// wake-up then fails instead of hanging the run).
bool WaitUntil(const std::function<bool()>& done, int seconds = 120) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Starts `count` threads running body(index) and joins them all.
void RunThreads(int count, const std::function<void(int)>& body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(body, i);
  for (auto& t : threads) t.join();
}

// The figures of a run, for scripts/stress's report.
void Load(int threads, long operations) {
  printf("[ load     ] %d threads, %ld operations (scale %d)\n", threads, operations, Scale());
}

void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }
uintptr_t V(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The library started once for the process, with its executable directory
// (trace settings, scheduler file) in a private temporary directory.
class Library : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<qx::test::TempDir>();
    std::filesystem::create_directory(dir_->File("bin"));
    exe_ = dir_->File("bin/stress_test");
    qx::platform::testing::SetExecutablePath(exe_.c_str());
    ASSERT_EQ(1, Qxcommon_startup());
  }
  void TearDown() override {
    Qxcommon_cleanup();
    qx::platform::testing::SetExecutablePath(nullptr);
    dir_.reset();
  }
  static std::string File(const std::string& name) { return dir_->File(name); }
  static std::string BinDir() { return dir_->File("bin"); }

 private:
  static inline std::unique_ptr<qx::test::TempDir> dir_;
  std::string exe_;
};

[[maybe_unused]] const auto* const g_library = ::testing::AddGlobalTestEnvironment(new Library);

// --- Thread pool -------------------------------------------------------------------

// Jobs form trees: every job below kDepth queues kFanout children from inside
// the pool. Job n of a tree has children n*kFanout+1 .. n*kFanout+kFanout.
constexpr int kFanout = 3;
constexpr int kDepth = 2;
constexpr int kPerTree = 1 + kFanout + kFanout * kFanout;

struct TreeLoad {
  ThreadPool* pool = nullptr;
  std::unique_ptr<std::atomic<int>[]> runs;
  std::atomic<long> ran{0};
  std::atomic<long> refused{0};
};
TreeLoad* g_tree = nullptr;

int DepthOf(int node) {
  int depth = 0;
  for (; node > 0; node = (node - 1) / kFanout) ++depth;
  return depth;
}

void TreeJob(void* argument) {
  const auto id = static_cast<int>(V(argument) - 1);
  ++g_tree->runs[size_t(id)];
  const int tree = id / kPerTree;
  const int node = id % kPerTree;
  if (DepthOf(node) < kDepth) {
    for (int c = 1; c <= kFanout; ++c) {
      const uintptr_t child = uintptr_t(tree) * kPerTree + uintptr_t(node) * kFanout + uintptr_t(c);
      if (ThreadPoolRun(g_tree->pool, &TreeJob, P(child + 1)) != 1) ++g_tree->refused;
    }
  }
  if (node % 5 == 0) std::this_thread::yield();  // uneven jobs make the pool grow and shrink
  ++g_tree->ran;
}

// Producers queue tree roots while an updater resizes the pool (idle time 0:
// every update on an empty queue retires idle threads). Each job runs once.
TEST(StressPool, ProducersAndJobsThatQueueJobsRunEveryJobOnce) {
  const int trees = 2000 * Scale();
  TreeLoad load;
  load.runs = std::make_unique<std::atomic<int>[]>(size_t(trees) * kPerTree);
  g_tree = &load;
  ASSERT_EQ(1, _ThreadPoolInitialize(&load.pool, 1, kThreads, 0, 0, 1, "stress", __FILE__, __LINE__));
  std::atomic<bool> producing{true};
  std::thread updater([&] {
    while (producing) {
      ThreadPoolUpdate(load.pool);
      std::this_thread::yield();
    }
  });
  RunThreads(kThreads - 2, [&](int p) {
    for (int t = p; t < trees; t += kThreads - 2)
      if (ThreadPoolRun(load.pool, &TreeJob, P(uintptr_t(t) * kPerTree + 1)) != 1) ++load.refused;
  });
  producing = false;
  updater.join();
  // Nobody calls into the pool any more: jobs queued while threads retired
  // must run all the same.
  const long expected = long(trees) * kPerTree;
  EXPECT_TRUE(WaitUntil([&] { return load.ran.load() >= expected; }))
      << load.ran.load() << " of " << expected << " jobs ran";
  EXPECT_EQ(1, ThreadPoolCleanup(load.pool, -1));
  EXPECT_EQ(0, load.refused.load());
  EXPECT_EQ(expected, load.ran.load());
  long wrong = 0;
  for (long i = 0; i < expected; ++i) wrong += load.runs[size_t(i)].load() != 1;
  EXPECT_EQ(0, wrong) << "jobs that ran other than once";
  g_tree = nullptr;
  Load(2 * kThreads - 1, expected);
}

struct BusyLoad {
  std::atomic<int> started{0};
  std::atomic<int> finished{0};
  std::atomic<bool> closed{false};  // set once a waiting clean-up returned
  std::atomic<int> late{0};
};

void BusyJob(void* argument) {
  auto* load = static_cast<BusyLoad*>(argument);
  if (load->closed) ++load->late;
  ++load->started;
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  ++load->finished;
}

// Pools cleaned up while their workers are busy and jobs still queue: a
// waiting clean-up returns after every started job finished and no job
// starts afterwards; a clean-up that stops waiting leaves its pool to the
// last worker (ASan: nothing leaks, nothing is used after it is freed).
TEST(StressPool, CleanupWhileBusy) {
  const int rounds = 30 * Scale();
  const int baseline = qx::test::BaselineThreads();
  for (int round = 0; round < rounds; ++round) {
    BusyLoad load;
    ThreadPool* pool = nullptr;
    ASSERT_EQ(1, _ThreadPoolInitialize(&pool, 2, kThreads, 0, 0, 1, "busy", __FILE__, __LINE__));
    std::atomic<int> queued{0};
    RunThreads(4, [&](int) {
      for (int i = 0; i < 100; ++i) queued += ThreadPoolRun(pool, &BusyJob, &load);
    });
    const int timeout = round % 3 == 0 ? -1 : round % 3 == 1 ? 0 : 1;
    ASSERT_EQ(1, ThreadPoolCleanup(pool, timeout));
    if (timeout < 0) {
      load.closed = true;
      EXPECT_EQ(load.started.load(), load.finished.load()) << "round " << round;
    }
    // Workers left running finish their job and release the pool alone;
    // once they are gone no job of this round can start any more.
    ASSERT_TRUE(WaitUntil([&] { return qx::test::ThreadsInProcess() == baseline; }))
        << "workers of a cleaned-up pool kept running";
    EXPECT_EQ(load.started.load(), load.finished.load());
    EXPECT_LE(load.started.load(), queued.load());
    EXPECT_EQ(0, load.late.load()) << "a job started after its pool's clean-up returned";
  }
  Load(4 + kThreads, rounds * 401L);
}

// --- Mutex queue ---------------------------------------------------------------------

// Items are (producer << 32) | sequence. Consumers wait in every way (poll,
// short and unlimited waits) while an observer reads the count and the
// oldest tick without the lock. Every item arrives once, each producer's
// items in its order.
TEST(StressQueue, EveryItemIsConsumedOnceInEachProducersOrder) {
  const int per_producer = 20000 * Scale();
  constexpr int kProducers = kThreads / 2;
  constexpr int kConsumers = kThreads / 2;
  CMutexQueue q;
  ASSERT_EQ(0, q.status);
  const uintptr_t kStop = ~uintptr_t{0};
  std::vector<std::vector<uintptr_t>> taken(kConsumers);
  std::atomic<bool> running{true};
  std::thread observer([&] {
    while (running) {
      const int n = q.numQueued();
      EXPECT_GE(n, 0);
      EXPECT_LE(n, kProducers * per_producer + kConsumers);
      (void)q.timeQueued();
    }
  });
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c)
    consumers.emplace_back([&, c] {
      const unsigned long timeout = c == 0 ? 0 : c == 1 ? 1 : c == 2 ? 5 : 0xFFFFFFFFul;
      for (;;) {
        void* item = q.Consumer(timeout);
        if (item == nullptr) continue;
        if (V(item) == kStop) return;
        taken[size_t(c)].push_back(V(item));
      }
    });
  RunThreads(kProducers, [&](int p) {
    for (int i = 1; i <= per_producer; ++i) ASSERT_EQ(0, q.Producer(P((uintptr_t(p) << 32) | uintptr_t(i))));
  });
  for (int c = 0; c < kConsumers; ++c) ASSERT_EQ(0, q.Producer(P(kStop)));
  for (auto& t : consumers) t.join();
  running = false;
  observer.join();

  std::vector<int> seen(size_t(kProducers) * size_t(per_producer + 1), 0);
  for (const auto& list : taken) {
    std::vector<uintptr_t> last(kProducers, 0);
    for (uintptr_t v : list) {
      const size_t p = v >> 32;
      const uintptr_t seq = v & 0xFFFFFFFFu;
      ASSERT_LT(p, size_t(kProducers));
      ASSERT_GT(seq, last[p]) << "producer " << p << "'s order broken";
      last[p] = seq;
      ++seen[p * size_t(per_producer + 1) + seq];
    }
  }
  long wrong = 0;
  for (size_t p = 0; p < size_t(kProducers); ++p)
    for (size_t i = 1; i <= size_t(per_producer); ++i) wrong += seen[p * size_t(per_producer + 1) + i] != 1;
  EXPECT_EQ(0, wrong) << "items lost or doubled";
  EXPECT_EQ(0, q.numQueued());
  Load(kProducers + kConsumers + 1, 2L * kProducers * per_producer);
}

// --- Locked containers -------------------------------------------------------------

std::string Key(int owner, int i) { return "owner-" + std::to_string(owner) + "-key-" + std::to_string(i); }
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); }
unsigned int L(const std::string& s) { return static_cast<unsigned int>(s.size()); }
// A datum names its owner and key: (owner << 40) | (key << 16) | version, plus 1.
uintptr_t Datum(int owner, int key, int version) {
  return ((uintptr_t(owner) << 40) | (uintptr_t(key) << 16) | uintptr_t(version & 0xFFFF)) + 1;
}

// Each worker owns its keys and keeps a model of them, so every result is
// known exactly; all of them also count into one shared entry with a
// read-and-replace made atomic by the re-entrant lock. Walkers step through
// the table meanwhile and check every datum they meet; the table starts tiny
// so that it grows (and a shrinker shrinks it) under the walkers.
TEST(StressContainers, HashTableOwnersWalkersAndASharedCounter) {
  const int ops = 8000 * Scale();
  constexpr int kOwners = kThreads - 3;
  constexpr int kKeys = 64;
  CBaseHashTable_MT table(3);
  const std::string shared = "shared-counter";
  // The counter's datum carries an owner number no worker has.
  const uintptr_t counter_base = (uintptr_t(kOwners) << 40) + 1;
  ASSERT_EQ(CBR_SUCCESS, table.Add(P(counter_base), U(shared), L(shared)));
  std::vector<std::map<int, uintptr_t>> models(kOwners);
  std::atomic<int> owners_left{kOwners};
  std::atomic<long> walked{0};
  std::vector<std::thread> threads;
  for (int o = 0; o < kOwners; ++o)
    threads.emplace_back([&, o] {
      std::mt19937 rng(unsigned(o) + 1);
      auto& model = models[size_t(o)];
      for (int n = 0; n < ops; ++n) {
        const int k = int(rng() % kKeys);
        const std::string key = Key(o, k);
        const bool present = model.count(k) != 0;
        const uintptr_t datum = Datum(o, k, n);
        switch (rng() % 4) {
          case 0:
            ASSERT_EQ(present ? CBR_ALREADY_EXISTS : CBR_SUCCESS, table.Add(P(datum), U(key), L(key)));
            if (!present) model[k] = datum;
            break;
          case 1:
            ASSERT_EQ(present ? CBR_SUCCESS : CBR_NOT_FOUND, table.Remove(U(key), L(key)));
            model.erase(k);
            break;
          case 2:
            ASSERT_EQ(CBR_SUCCESS, table.Replace(P(datum), U(key), L(key)));
            model[k] = datum;
            break;
          default:
            ASSERT_EQ(present ? model[k] : 0, V(table.Get(U(key), L(key))));
        }
        table.LockMT();
        const uintptr_t count = V(table.Get(U(shared), L(shared)));
        ASSERT_EQ(CBR_SUCCESS, table.Replace(P(count + 1), U(shared), L(shared)));
        table.UnlockMT();
      }
      --owners_left;
    });
  auto check = [&](const void* p) {
    const uintptr_t d = V(p) - 1;
    if ((d >> 40) == uintptr_t(kOwners)) return;  // the counter
    EXPECT_LT(d >> 40, uintptr_t(kOwners)) << "torn datum";
    EXPECT_LT((d >> 16) & 0xFFFFFF, uintptr_t(kKeys)) << "torn datum";
  };
  for (int w = 0; w < 2; ++w)
    threads.emplace_back([&, w] {
      do {
        const unsigned long flags = w == 0 ? HASH_ITER_VALUES : HASH_ITER_KEYS;
        CBaseHashTableIterator_MT plain(table, flags);
        CBaseHashTableSortedIterator_MT sorted(table, HASH_ITER_VALUES, nullptr);
        while (const void* p = plain.nextElement()) {
          ++walked;
          if (w == 0) {
            check(p);
          } else {
            unsigned int n = 0;
            const unsigned char* k = GetKey(*static_cast<CBaseHashKey*>(const_cast<void*>(p)), &n);
            EXPECT_TRUE(memcmp("owner-", k, 6) == 0 || memcmp("shared-", k, 7) == 0) << "torn key";
            EXPECT_GE(n, 13u);
          }
        }
        EXPECT_EQ(CBR_SUCCESS, plain.GetState());
        while (const void* p = sorted.nextElement()) check(p);
        EXPECT_EQ(CBR_SUCCESS, sorted.GetState());
      } while (owners_left > 0);
    });
  threads.emplace_back([&] {
    while (owners_left > 0) {
      EXPECT_EQ(CBR_SUCCESS, table.Shrink());
      std::this_thread::yield();
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_GT(walked.load(), 0);
  EXPECT_EQ(counter_base + uintptr_t(kOwners) * uintptr_t(ops), V(table.Get(U(shared), L(shared))))
      << "an update of the shared entry was lost";
  int expected = 1;
  for (int o = 0; o < kOwners; ++o)
    for (int k = 0; k < kKeys; ++k) {
      const auto found = models[size_t(o)].find(k);
      const uintptr_t want = found == models[size_t(o)].end() ? 0 : found->second;
      expected += want != 0;
      ASSERT_EQ(want, V(table.Get(U(Key(o, k)), L(Key(o, k))))) << Key(o, k);
    }
  EXPECT_EQ(expected, table.Size());
  Load(kOwners + 3, 2L * kOwners * ops);
}

// Producers append their items in order; consumers take the head under one
// hold of the lock; walkers see every producer's items in increasing order,
// none twice. Every item is taken exactly once.
TEST(StressContainers, ListProducersConsumersAndWalkers) {
  const int per_producer = 3000 * Scale();
  constexpr int kProducers = 3;
  constexpr int kConsumers = 3;
  constexpr int kWalkers = 2;
  CBaseList_MT list(kWalkers);
  std::vector<std::vector<uintptr_t>> taken(kConsumers);
  std::atomic<int> producers_left{kProducers};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      for (int i = 1; i <= per_producer; ++i) {
        ASSERT_EQ(CBR_SUCCESS, list.AddTail(P((uintptr_t(p) << 32) | uintptr_t(i))));
      }
      --producers_left;
    });
  for (int c = 0; c < kConsumers; ++c)
    threads.emplace_back([&, c] {
      for (;;) {
        list.LockMT();
        const void* head = list.Get(0);
        if (head != nullptr) {
          EXPECT_EQ(CBR_SUCCESS, list.RemoveHead());
        }
        list.UnlockMT();
        if (head != nullptr) {
          taken[size_t(c)].push_back(V(head));
        } else if (producers_left == 0 && list.Size() == 0) {
          return;
        }
      }
    });
  for (int w = 0; w < kWalkers; ++w)
    threads.emplace_back([&] {
      do {
        CBaseListIterator_MT it(list);
        ASSERT_EQ(CBR_SUCCESS, it.GetState());
        uintptr_t last[kProducers] = {};
        while (const void* p = it.nextElement()) {
          const size_t producer = V(p) >> 32;
          ASSERT_LT(producer, size_t(kProducers));
          ASSERT_GT(V(p) & 0xFFFFFFFFu, last[producer]) << "a walk went back or saw an element twice";
          last[producer] = V(p) & 0xFFFFFFFFu;
        }
      } while (producers_left > 0);
    });
  for (auto& t : threads) t.join();
  std::vector<int> seen(size_t(kProducers) * size_t(per_producer + 1), 0);
  for (const auto& l : taken)
    for (uintptr_t v : l) ++seen[(v >> 32) * size_t(per_producer + 1) + (v & 0xFFFFFFFFu)];
  long wrong = 0;
  for (size_t p = 0; p < size_t(kProducers); ++p)
    for (size_t i = 1; i <= size_t(per_producer); ++i) wrong += seen[p * size_t(per_producer + 1) + i] != 1;
  EXPECT_EQ(0, wrong) << "items lost or doubled";
  EXPECT_EQ(0, list.Size());
  Load(kProducers + kConsumers + kWalkers, 2L * kProducers * per_producer);
}

// Writers replace their own entries with texts that tell their length;
// readers hold the lock while they read a stored string, copy walkers make
// their own copies. No reader ever sees a torn or freed text, and every
// entry ends with its writer's last value.
TEST(StressContainers, StringTableReadersNeverSeeATornText) {
  const int ops = 2000 * Scale();
  constexpr int kWriters = 4;
  CCStringPtrHashTable_MT table(3);
  auto text = [](int writer, int n) {
    std::string body = std::to_string(writer) + ":" + std::to_string(n) + ":";
    return body + std::string(size_t(n % 200), char('a' + writer));
  };
  auto whole = [](const char* s) {
    const char* first = strchr(s, ':');
    const char* second = first != nullptr ? strchr(first + 1, ':') : nullptr;
    if (second == nullptr) return false;
    const long n = strtol(first + 1, nullptr, 10);
    return strlen(second + 1) == size_t(n % 200);
  };
  std::atomic<int> writers_left{kWriters};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      const std::string key = "writer-" + std::to_string(w);
      for (int n = 0; n < ops; ++n) {
        ASSERT_EQ(CBR_SUCCESS, table.Replace(key.c_str(), text(w, n).c_str()));
        if (n % 10 == 0) {
          ASSERT_EQ(CBR_SUCCESS, table.Remove(key.c_str()));
        }
      }
      ASSERT_EQ(CBR_SUCCESS, table.Replace(key.c_str(), text(w, ops).c_str()));
      --writers_left;
    });
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&] {
      do {
        for (int w = 0; w < kWriters; ++w) {
          const std::string key = "writer-" + std::to_string(w);
          table.LockMT();
          if (CCString* s = table.GetCCStringPtr(key.c_str())) {
            EXPECT_TRUE(whole(*s)) << static_cast<const char*>(*s);
          }
          table.UnlockMT();
        }
      } while (writers_left > 0);
    });
  threads.emplace_back([&] {
    do {
      CBaseHashTableIterator_MT it(table, HASH_ITER_VALUES);
      while (const void* p = it.nextElement()) EXPECT_TRUE(whole(*static_cast<const CCString*>(p)));
    } while (writers_left > 0);
  });
  for (auto& t : threads) t.join();
  for (int w = 0; w < kWriters; ++w) {
    CCString* s = table.GetCCStringPtr(("writer-" + std::to_string(w)).c_str());
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(text(w, ops), static_cast<const char*>(*s));
  }
  Load(kWriters + 3, long(kWriters) * (ops + ops / 10 + 1));
}

// --- Tunnels ---------------------------------------------------------------------------

// Deliveries on different threads never overlap: every delivery under way
// belongs to the thread that sees it (nested posts from a listener add to
// its own depth only).
std::atomic<int> g_active{0};
thread_local int t_depth = 0;
std::atomic<long> g_overlaps{0};
std::atomic<long> g_torn{0};

struct Delivery {
  Delivery() {
    if (g_active.fetch_add(1) != t_depth) ++g_overlaps;
    ++t_depth;
  }
  ~Delivery() {
    --t_depth;
    g_active.fetch_sub(1);
  }
};

// Bodies are "<tag>:<sequence>:" and sequence % 50 filler characters.
std::string Body(int tag, long seq) {
  return std::to_string(tag) + ":" + std::to_string(seq) + ":" + std::string(size_t(seq % 50), 'x');
}
int TagOf(const CMessageInfo& m) {
  const char* body = m;
  const char* first = strchr(body, ':');
  const char* second = first != nullptr ? strchr(first + 1, ':') : nullptr;
  if (second == nullptr || strlen(second + 1) != size_t(strtol(first + 1, nullptr, 10) % 50)) {
    ++g_torn;
    return -1;
  }
  return int(strtol(body, nullptr, 10));
}

std::atomic<long> g_alpha_heard{0};
std::atomic<long> g_beta_heard{0};
std::atomic<long> g_gamma_heard{0};
constexpr int kSubscribers = 4;
std::atomic<long> g_sub_heard[kSubscribers];

void AlphaListener(const CCString&, const CMessageInfo& m) {
  Delivery d;
  (void)TagOf(m);
  ++g_alpha_heard;
}
// Passes every message on to "gamma" from inside its delivery.
void BetaListener(const CCString&, const CMessageInfo& m) {
  Delivery d;
  (void)TagOf(m);
  ++g_beta_heard;
  EXPECT_EQ(1, AddMessageToTunnel("gamma", m));
}
void GammaListener(const CCString& name, const CMessageInfo& m) {
  Delivery d;
  EXPECT_STREQ("gamma", name);
  (void)TagOf(m);
  ++g_gamma_heard;
}
template <int N>
void SubscriberListener(const CCString&, const CMessageInfo& m) {
  Delivery d;
  if (TagOf(m) == 100 + N) ++g_sub_heard[N];
}
constexpr MessageListener kSubscriberListeners[kSubscribers] = {
    &SubscriberListener<0>, &SubscriberListener<1>, &SubscriberListener<2>, &SubscriberListener<3>};

// Senders post to two tunnels whose listeners stay; subscribers register,
// post, remove and post again, each on its own listener. Every message
// reaches every listener registered before it was posted exactly once, and
// none reaches a listener removed before.
TEST(StressTunnels, SendersSubscribersAndRemovalsLoseAndDoubleNothing) {
  const int posts = 5000 * Scale();
  g_alpha_heard = g_beta_heard = g_gamma_heard = 0;
  for (auto& h : g_sub_heard) h = 0;
  ASSERT_EQ(1, AddListenerToTunnel("alpha", &AlphaListener));
  ASSERT_EQ(1, AddListenerToTunnel("beta", &BetaListener));
  ASSERT_EQ(1, AddListenerToTunnel("gamma", &GammaListener));
  std::atomic<long> alpha_posts{0};
  std::atomic<long> beta_posts{0};
  std::vector<std::thread> threads;
  for (int s = 0; s < kThreads - kSubscribers; ++s)
    threads.emplace_back([&, s] {
      for (long i = 0; i < posts; ++i) {
        const bool alpha = (i + s) % 2 == 0;
        ASSERT_EQ(1, AddMessageToTunnel(alpha ? "alpha" : "beta", CMessageInfo(i, Body(s, i).c_str())));
        ++(alpha ? alpha_posts : beta_posts);
      }
    });
  for (int n = 0; n < kSubscribers; ++n)
    threads.emplace_back([&, n] {
      const MessageListener mine = kSubscriberListeners[n];
      for (long i = 0; i < posts / 4; ++i) {
        ASSERT_EQ(1, AddListenerToTunnel("alpha", mine));
        const long before = g_sub_heard[n].load();
        ASSERT_EQ(1, AddMessageToTunnel("alpha", CMessageInfo(Body(100 + n, i).c_str())));
        ++alpha_posts;
        ASSERT_EQ(before + 1, g_sub_heard[n].load()) << "a registered listener missed a message";
        ASSERT_EQ(1, RemoveListenerFromTunnel("alpha", mine));
        ASSERT_EQ(1, AddMessageToTunnel("alpha", CMessageInfo(Body(100 + n, i).c_str())));
        ++alpha_posts;
        ASSERT_EQ(before + 1, g_sub_heard[n].load()) << "a removed listener was called";
        // A tunnel of its own, made and left by name under the others' load.
        ASSERT_EQ(1, CreateMessageTunnel(("own-" + std::to_string(n)).c_str()));
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(alpha_posts.load(), g_alpha_heard.load());
  EXPECT_EQ(beta_posts.load(), g_beta_heard.load());
  EXPECT_EQ(beta_posts.load(), g_gamma_heard.load()) << "nested posts";
  EXPECT_EQ(0, g_overlaps.load()) << "deliveries of different threads overlapped";
  EXPECT_EQ(0, g_torn.load()) << "torn message bodies";
  EXPECT_EQ(1, RemoveListenerFromTunnel("alpha", &AlphaListener));
  EXPECT_EQ(1, RemoveListenerFromTunnel("beta", &BetaListener));
  EXPECT_EQ(1, RemoveListenerFromTunnel("gamma", &GammaListener));
  Load(kThreads, alpha_posts.load() + 2 * beta_posts.load() + 2L * kSubscribers * (posts / 4));
}

// --- Traces ----------------------------------------------------------------------------

// Writers trace lines in two categories while a changer switches one of them
// on and off, moves the log between two files and rewrites the other
// switches (the same settings file the writers read their categories from).
// Every line is whole; every line of the steady category is in exactly one
// of the two logs, every line of the switched one at most once.
TEST(StressTraces, LinesStayWholeWhileTheSettingsChange) {
  const int lines = 400 * Scale();
  const std::string logs[2] = {Library::File("trace-a.log"), Library::File("trace-b.log")};
  for (const auto& l : logs) std::filesystem::remove(l);
  ASSERT_EQ(1, xTraceLogfileSet(logs[0].c_str()));
  xTraceCategorySet("steady", QX_TRACE_LOG);
  xTraceCategorySet("switched", QX_TRACE_LOG);
  xTracesSet(1);
  std::atomic<int> writers_left{kThreads - 1};
  std::vector<std::thread> threads;
  for (int w = 0; w < kThreads - 1; ++w)
    threads.emplace_back([&, w] {
      const std::string filler(size_t(40 + w * 30), char('a' + w));
      for (int i = 0; i < lines; ++i) {
        _qxlog(i % 2 == 0 ? "steady" : "switched", "stress.cpp", w, "writer %d line %d %s\n", w, i,
               filler.c_str());
      }
      --writers_left;
    });
  threads.emplace_back([&] {
    for (int n = 0; writers_left > 0; ++n) {
      xTraceCategorySet("switched", n % 2 == 0 ? 0 : QX_TRACE_LOG);
      if (n % 7 == 0) {
        EXPECT_EQ(1, xTraceLogfileSet(logs[(n / 7) % 2].c_str()));
      }
      xAssertsSet(n % 3 != 0);
      xSyntaxSet(n % 2);
      EXPECT_EQ(1, xTracesGet());
      std::this_thread::yield();
    }
  });
  for (auto& t : threads) t.join();
  xAssertsSet(1);

  const std::regex form(R"(\(  stress\.cpp:([0-9])   \)\[(steady  |switched)\] writer \1 line ([0-9]+) ([a-z]+))");
  std::map<std::pair<int, int>, int> seen;
  long total = 0;
  for (const auto& path : logs) {
    std::istringstream in(qx::test::ReadFile(path));
    for (std::string line; std::getline(in, line); ++total) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, form)) << "torn line: " << line;
      const int w = std::stoi(m[1]);
      const int i = std::stoi(m[3]);
      EXPECT_EQ(m[2] == "steady  ", i % 2 == 0) << line;
      EXPECT_EQ(size_t(40 + w * 30), m[4].length()) << line;
      ++seen[{w, i}];
    }
  }
  long steady_lost = 0;
  long doubled = 0;
  for (int w = 0; w < kThreads - 1; ++w)
    for (int i = 0; i < lines; ++i) {
      const auto found = seen.find({w, i});
      const int n = found == seen.end() ? 0 : found->second;
      steady_lost += i % 2 == 0 && n == 0;
      doubled += n > 1;
    }
  EXPECT_EQ(0, steady_lost) << "steady lines lost of " << total;
  EXPECT_EQ(0, doubled) << "lines written twice";
  Load(kThreads, long(kThreads - 1) * lines);
}

// --- Settings cache ----------------------------------------------------------------------

// Each writer counts up its own key of one shared file, reading it back
// before every write: only it writes that key, so it must read its last
// value each time. Readers see every counter only grow. One of two
// disturbers runs meanwhile: one switches the file's disk access off and on
// and forces flushes, the other empties the cache (disk access stays on, so
// nothing may be lost). At the end the file on the disk holds every count.
TEST(StressSettings, ConcurrentCountersLoseNoUpdate) {
  const int counts = 150 * Scale();
  constexpr int kWriters = kThreads - 3;
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode == 0 ? "disk access switched" : "cache emptied");
    const std::string path = Library::File("counters-" + std::to_string(mode) + ".ini");
    const char* file = path.c_str();
    std::atomic<int> writers_left{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
      threads.emplace_back([&, w] {
        const std::string key = "count" + std::to_string(w);
        for (int n = 0; n < counts; ++n) {
          ASSERT_EQ(n, xGetPrivateProfileInt("counters", key.c_str(), 0, file)) << key;
          ASSERT_EQ(1, xWritePrivateProfileInt("counters", key.c_str(), n + 1, file)) << key;
          if (n % 16 == 0) {
            ASSERT_EQ(1, xWritePrivateProfileString("noise", key.c_str(), "x", file));
          }
        }
        --writers_left;
      });
    for (int r = 0; r < 2; ++r)
      threads.emplace_back([&] {
        std::vector<int> last(kWriters, 0);
        do {
          for (int w = 0; w < kWriters; ++w) {
            const int v = xGetPrivateProfileInt("counters", ("count" + std::to_string(w)).c_str(), 0, file);
            EXPECT_GE(v, last[size_t(w)]) << "a counter went back";
            last[size_t(w)] = v;
          }
          char names[512];
          (void)xGetPrivateProfileString("counters", nullptr, "", names, sizeof names, file);
        } while (writers_left > 0);
      });
    threads.emplace_back([&] {
      for (int n = 0; writers_left > 0; ++n) {
        if (mode == 0) {
          EXPECT_EQ(1, _IniDiskAccess(file, n % 2));
          if (n % 3 == 0) (void)xWritePrivateProfileString(nullptr, nullptr, nullptr, file);  // forced flush
        } else {
          _IniCleanup();
        }
        std::this_thread::yield();
      }
    });
    for (auto& t : threads) t.join();
    ASSERT_EQ(1, _IniDiskAccess(file, 1));
    _IniCleanup();  // the next reads come from the disk
    for (int w = 0; w < kWriters; ++w)
      EXPECT_EQ(counts, xGetPrivateProfileInt("counters", ("count" + std::to_string(w)).c_str(), 0, file)) << w;
  }
  Load(kThreads, 2L * 2 * kWriters * counts);  // each mode: a read and a write per count
}

// --- Scheduler ---------------------------------------------------------------------------

std::atomic<time_t> g_now{0};
time_t FakeNow() noexcept { return g_now.load(); }

std::unique_ptr<std::atomic<int>[]> g_fired;
int g_first = 0;  // the round's first key
int g_keys = 0;
std::atomic<long> g_fired_total{0};
std::atomic<long> g_bad_blocks{0};

void Fire(void* data) {
  auto* block = static_cast<CallBlock*>(data);
  if (block == nullptr) {
    ++g_bad_blocks;
    return;
  }
  const long id = strtol(block->argument, nullptr, 10);
  if (id >= g_first && id < g_first + g_keys) ++g_fired[size_t(id - g_first)];
  ++g_fired_total;
  delete block;
}

std::string FireKey(int id) { return "stress:fire(" + std::to_string(id) + ")"; }

// Adders register and schedule one-shot keys due within a window the clock
// is moved through, and keys due far later that removers unschedule again;
// the scheduler thread fires meanwhile. Every due key fires exactly once and
// then leaves the schedule; no removed key ever fires. Every write rewrites
// the scheduler file, so the load grows in rounds (a service start-up and
// shut-down each) rather than in keys.
void SchedulerRound(int round, long& operations) {
  constexpr int per_adder = 25;
  constexpr int kAdders = 4;
  constexpr int kWindow = 300;  // seconds of fake time the due keys spread over
  const time_t base = 1750000000 + time_t(round) * 2000000;
  g_now = base;
  const int keys = kAdders * per_adder;
  const int first = round * keys;  // keys are new in every round
  g_fired = std::make_unique<std::atomic<int>[]>(size_t(keys));
  g_first = first;
  g_keys = keys;
  g_fired_total = 0;
  g_bad_blocks = 0;
  std::filesystem::remove(Library::BinDir() + "/scheduler.ini");
  ASSERT_EQ(0, SchedulerStartup());

  std::atomic<int> adders_left{kAdders};
  std::unique_ptr<std::atomic<bool>[]> scheduled = std::make_unique<std::atomic<bool>[]>(size_t(keys));
  std::vector<std::thread> threads;
  // Keys with id % 4 == 3 are the far ones, removed again by the removers.
  for (int a = 0; a < kAdders; ++a)
    threads.emplace_back([&, a] {
      for (int i = 0; i < per_adder; ++i) {
        const int id = a * per_adder + i;
        const bool far = id % 4 == 3;
        const std::string key = FireKey(first + id);
        ASSERT_EQ(1, SchedulerAddFunction("stress", key.c_str() + 7, &Fire)) << key;
        ListOfTimes times;
        symbolic_time_rep rule;
        rule.time = far ? base + 1000000 : base + 1 + id % kWindow;
        ASSERT_EQ(CBR_SUCCESS, times.AddInOrder(&rule));
        ASSERT_EQ(CBR_SUCCESS, SchedulerAdd(key.c_str(), times)) << key;
        scheduled[size_t(id)] = true;
      }
      --adders_left;
    });
  std::atomic<int> removed{0};
  for (int r = 0; r < 2; ++r)
    threads.emplace_back([&, r] {
      // Each remover unschedules its half of the far keys once they are in.
      std::vector<bool> done(size_t(keys), false);
      for (bool more = true; more;) {
        const bool last_pass = adders_left == 0;
        more = false;
        for (int id = 3 + 4 * r; id < keys; id += 8) {
          if (done[size_t(id)]) continue;
          if (!scheduled[size_t(id)]) {
            if (last_pass) {  // its adder gave up
              done[size_t(id)] = true;
              ADD_FAILURE() << FireKey(first + id) << " was never scheduled";
            }
            more = true;
            continue;
          }
          const std::string key = FireKey(first + id);
          ListOfTimes times;
          symbolic_time_rep rule;
          rule.time = base + 1000000;
          ASSERT_EQ(CBR_SUCCESS, times.AddInOrder(&rule));
          ASSERT_EQ(CBR_SUCCESS, SchedulerRemove(key.c_str(), times)) << key;
          ListOfTimes left;
          EXPECT_EQ(nullptr, SchedulerGetTimes(key.c_str(), left)) << key;
          done[size_t(id)] = true;
          ++removed;
        }
        if (more && !last_pass) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  threads.emplace_back([&] {  // the clock, one second a step, past the window
    for (time_t t = base; t <= base + kWindow + 1 || adders_left > 0;) {
      if (t <= base + kWindow + 1) g_now = ++t;
      VThreadSemUp(qx::sched::Service().wakeUp);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  for (auto& t : threads) t.join();
  const long due = keys - keys / 4;
  EXPECT_TRUE(WaitUntil([&] {
    VThreadSemUp(qx::sched::Service().wakeUp);
    return g_fired_total.load() >= due;
  })) << g_fired_total.load() << " of " << due << " due keys fired";
  EXPECT_EQ(0, SchedulerShutdown());
  EXPECT_EQ(keys / 4, removed.load());
  EXPECT_EQ(0, g_bad_blocks.load());
  long wrong = 0;
  for (int id = 0; id < keys; ++id) wrong += g_fired[size_t(id)].load() != (id % 4 == 3 ? 0 : 1);
  EXPECT_EQ(0, wrong) << "keys fired other than once (or a removed key fired)";
  EXPECT_EQ(due, g_fired_total.load());
  // Nothing is left to run: the file holds no rule.
  char list[64];
  xGetPrivateProfileString("Scheduler", "FunctionList", "", list, sizeof list,
                           (Library::BinDir() + "/scheduler.ini").c_str());
  EXPECT_STREQ("", list);
  g_fired.reset();
  operations += keys + removed.load() + g_fired_total.load();
}

TEST(StressScheduler, AddsRemovesAndFiresFromManyThreads) {
  qx::platform::testing::SetClock(&FakeNow, nullptr);
  long operations = 0;
  for (int round = 0; round < Scale() && !HasFatalFailure(); ++round) {
    SCOPED_TRACE(round);
    SchedulerRound(round, operations);
  }
  while (SchedulerIsSchedulerRunning() == 1) SchedulerShutdown();  // after a failed round
  qx::platform::testing::SetClock(nullptr, nullptr);
  Load(4 + 2 + 2 + 8, operations);  // adders, removers, clock and service threads, pool workers
}

}  // namespace
