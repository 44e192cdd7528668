// tests/frame/startup_test.cpp — the counted start-up and clean-up, and the
// version.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <qxcommon/config.h>
#include <qxcommon/frame.h>
#include <qxcommon/tunnels.h>

#include "frame/startup.h"
#include "support/sweep.h"
#include "support/tempdir.h"
#include "tunnels/registry.h"

namespace {

using qx::testing::StartupCount;

// Which global services answer: the settings cache reads a real file, the
// tunnel registry creates a tunnel.
struct Services {
  bool settings;
  bool tunnels;
  // Compares both members, so a state with just one service running matches neither kRunning nor
  // kStopped.
  bool operator==(const Services&) const = default;
};
constexpr Services kRunning{true, true};
constexpr Services kStopped{false, false};

class Probe {
 public:
  // `ini_` already holds its path here, because members are initialised before the constructor
  // body runs.
  Probe() { EXPECT_TRUE(qx::test::WriteFile(ini_, "[s]\r\nk=v\r\n")); }
  Services operator()() const {
    char value[8] = "";
    // The return value is the length copied, 1 for "v". Without the cache the call must not
    // deliver the value, even though the file exists.
    const bool settings = xGetPrivateProfileString("s", "k", "", value, sizeof value, ini_.c_str()) == 1 &&
                          std::string(value) == "v";
    // Probing isn't passive: while the library runs it leaves a tunnel named "probe" behind.
    // Asking again still has to give 1, as the tests probe repeatedly between start-up and
    // clean-up.
    return {settings, CreateMessageTunnel(CCString("probe")) == 1};
  }

 private:
  // Must stay declared before `ini_`, whose initialiser calls dir_.File.
  qx::test::TempDir dir_;
  std::string ini_ = dir_.File("probe.ini");
};

::testing::AssertionResult Is(const Services& want, const Services& got) {
  if (want == got) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "settings " << got.settings << ", tunnels " << got.tunnels;
}

TEST(Startup, CountsStartupsAndStopsAtTheLastCleanup) {
  const Probe probe;
  // The count belongs to the whole process, so this holds only if every test that ran earlier has
  // balanced its start-ups.
  EXPECT_TRUE(Is(kStopped, probe()));
  // Clean-ups without a start-up change nothing; the count stays at 0.
  EXPECT_EQ(1, Qxcommon_cleanup());
  EXPECT_EQ(1, Qxcommon_cleanup());
  EXPECT_EQ(0, StartupCount());
  EXPECT_TRUE(Is(kStopped, probe()));

  EXPECT_EQ(1, Qxcommon_startup());
  EXPECT_TRUE(Is(kRunning, probe()));
  EXPECT_EQ(1, Qxcommon_startup());
  EXPECT_EQ(2, StartupCount());
  // Takes the count from 2 to 1, which must leave the services alone. The next clean-up takes it
  // to 0 and stops them.
  EXPECT_EQ(1, Qxcommon_cleanup());
  EXPECT_TRUE(Is(kRunning, probe())) << "one user remains";
  EXPECT_EQ(1, Qxcommon_cleanup());
  EXPECT_EQ(0, StartupCount());
  EXPECT_TRUE(Is(kStopped, probe()));
  // One clean-up too many must not push the count to -1, or the next start-up would bring it only
  // to 0.
  EXPECT_EQ(1, Qxcommon_cleanup());
  EXPECT_EQ(0, StartupCount());
}

void Listener(const CCString&, const CMessageInfo&) {}

TEST(Startup, RestartCreatesEveryServiceAnew) {
  ASSERT_EQ(1, Qxcommon_startup());
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), Listener));
  EXPECT_EQ(1, qx::testing::TunnelListenerCount(CCString("jobs")));
  Qxcommon_cleanup();
  ASSERT_EQ(1, Qxcommon_startup());
  // The count was 1 before the restart. -1 shows that the tunnel itself is gone, not merely that
  // it has no listeners.
  EXPECT_EQ(-1, qx::testing::TunnelListenerCount(CCString("jobs"))) << "a new, empty registry";
  const Probe probe;
  EXPECT_TRUE(Is(kRunning, probe()));
  Qxcommon_cleanup();
}

TEST(Startup, SixteenThreadsStartingAtOnceFindTheLibraryReady) {
  constexpr int kThreads = 16;
  std::atomic<int> waiting{kThreads};
  std::atomic<int> ready{0};
  auto together = [&](auto call) {
    // Set again for each round and before any thread exists; setting it later could overwrite
    // decrements and leave the threads spinning.
    waiting = kThreads;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        // A simple barrier: each thread reports in, then yields until the last of the 16 has
        // arrived, so that the calls start as close together as possible.
        --waiting;
        while (waiting > 0) std::this_thread::yield();
        call();
      });
    for (auto& th : threads) th.join();
  };
  together([&] {
    EXPECT_EQ(1, Qxcommon_startup());
    // The first start-up has finished before any start-up returns.
    if (CreateMessageTunnel(CCString("t")) == 1) ++ready;
  });
  // Each thread tried a tunnel right after its own start-up returned. A thread let through while
  // another was still starting the services would be missing here.
  EXPECT_EQ(kThreads, ready.load());
  EXPECT_EQ(kThreads, StartupCount());
  together([] { EXPECT_EQ(1, Qxcommon_cleanup()); });
  EXPECT_EQ(0, StartupCount());
  EXPECT_EQ(0, CreateMessageTunnel(CCString("t")));
}

TEST(Startup, AFailedFirstStartupCleansUpAndTheNextOneRetries) {
  const Probe probe;
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& s) {
    // Each run of the sweep fails a different allocation, so three outcomes are possible: start-up
    // fails, it succeeds despite the failure, or nothing failed at all.
    const int started = Qxcommon_startup();
    s.Expect(started == 1 || s.failed(), "fails only when made to");
    // "Ready" after a failed allocation means a service coped with it and
    // must now work (the armed failure is spent).
    if (started == 1 && s.failed()) s.Expect(probe().tunnels, "ready means running");
    // A failed start-up must leave the same state as no start-up: count 0, no tunnels, no settings
    // cache. The retry can then succeed, because the armed failure has already been used up.
    if (started == 0) {
      s.Expect(StartupCount() == 0, "count taken back");
      s.Expect(CreateMessageTunnel(CCString("t")) == 0, "nothing left running");
      s.Expect(IniCacheCleanup() == 1, "settings cache absent");
      s.Expect(Qxcommon_cleanup() == 1 && StartupCount() == 0, "a clean-up changes nothing");
      s.Expect(Qxcommon_startup() == 1, "retried from scratch");
      s.Expect(StartupCount() == 1, "count after the retry");
    }
    // On both paths the count is 1 here, from the first start-up or from the retry, so one
    // clean-up is enough. It must happen inside the body, as the sweep reports blocks still alive
    // afterwards.
    Qxcommon_cleanup();
    s.Expect(StartupCount() == 0, "stopped");
  });
}

TEST(DllGetVersion, ReportsTheLibraryVersionOnTheNtPlatform) {
  // The marker is no plausible structure size, so success shows that the caller's cbSize isn't
  // checked.
  DLLVERSIONINFO info{0xDEADBEEFu, 0, 0, 0, 0};
  EXPECT_EQ(S_OK, DllGetVersion(&info));
  EXPECT_EQ(4u, info.dwMajorVersion);
  EXPECT_EQ(2u, info.dwMinorVersion);
  EXPECT_EQ(2406u, info.dwBuildNumber);
  EXPECT_EQ(2u, info.dwPlatformID);
  EXPECT_EQ(0xDEADBEEFu, info.cbSize) << "neither read nor written";
  EXPECT_EQ(E_INVALIDARG, DllGetVersion(nullptr));
  // The literal doesn't fit a signed 32-bit value, so it is cast to compare as an HRESULT.
  EXPECT_EQ(static_cast<HRESULT>(0x80070057u), E_INVALIDARG);
}

}  // namespace
