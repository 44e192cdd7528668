// tests/threads/threads_testing.h — small tools the thread suites share.
#pragma once

#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qx::test {

/// Milliseconds of the monotonic clock.
inline int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

/// A one-shot latch tests open when an event has happened.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> g(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return open_; });
  }
  /// Closes the gate again, ordered after everything its waiters did.
  void Reset() {
    std::lock_guard<std::mutex> g(m_);
    open_ = false;
  }
  bool IsOpen() {
    std::lock_guard<std::mutex> g(m_);
    return open_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

/// A gate for a thread the test lets go of (a detached thread): it lives as
/// long as the process, so no later stack frame can reuse its memory while
/// such a thread is still on its way out.
inline Gate& LingeringGate(size_t i) {
  static Gate gates[16];
  gates[i].Reset();
  return gates[i];
}

/// Waits until `done()` holds, for at most 30 s (a limit for a hung test,
/// never a speed requirement). True when it held.
inline bool WaitUntil(const std::function<bool()>& done) {
  const int64_t end = NowMs() + 30000;
  while (!done()) {
    if (NowMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// The number of threads in this process. Call BaselineThreads first: some
/// runtimes (ThreadSanitizer) start a helper thread with the first thread.
inline int ThreadsInProcess() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

/// The number of threads once every lazily started helper runs.
inline int BaselineThreads() {
  // A join returns when the kernel clears the thread's id, a moment before
  // the thread leaves /proc/self/task: counted then, the baseline would be
  // one too high and no later count would ever match it.
  pid_t helper = 0;
  std::thread([&] { helper = gettid(); }).join();
  char path[64];
  snprintf(path, sizeof path, "/proc/self/task/%d", static_cast<int>(helper));
  for (int i = 0; i < 5000 && access(path, F_OK) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ThreadsInProcess();
}

/// Interrupts `target` with SIGUSR1 (a handler that does nothing, installed
/// without SA_RESTART) every millisecond until stopped, so that every
/// blocking call in it sees EINTR.
class Interrupter {
 public:
  explicit Interrupter(pthread_t target) : target_(target) {
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGUSR1, &sa, nullptr);  // kept: a late signal must stay harmless
    worker_ = std::thread([this] {
      while (!stop_.load()) {
        pthread_kill(target_, SIGUSR1);
        ++sent_;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~Interrupter() { Stop(); }
  void Stop() {
    if (worker_.joinable()) {
      stop_ = true;
      worker_.join();
    }
  }
  int sent() const { return sent_.load(); }

 private:
  pthread_t target_;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread worker_;
};

}  // namespace qx::test
