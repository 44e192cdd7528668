// tests/tunnels/registry_test.cpp — tunnels, listeners and delivery, on real
// threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <qxcommon/tunnels.h>

#include "frame/memory.h"
#include "support/sweep.h"
#include "tunnels/registry.h"

namespace {

using qx::testing::TunnelListenerCount;

// --- Scripted listeners ------------------------------------------------------
// Listener N appends its digit to g_log and then runs g_action[N], so a test
// can make any listener change the tunnel while a message is delivered.

constexpr int kListeners = 6;
std::string g_log;
std::function<void()> g_action[kListeners];
std::string g_last_name;
std::string g_last_body;

template <int N>
void Listener(const CCString& name, const CMessageInfo& message) {
  g_log += static_cast<char>('0' + N);
  g_last_name = static_cast<const char*>(name);
  g_last_body = static_cast<const char*>(message);
  if (g_action[N]) g_action[N]();
}

const MessageListener kL[kListeners] = {Listener<0>, Listener<1>, Listener<2>,
                                        Listener<3>, Listener<4>, Listener<5>};

class Tunnels : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(1, Qxcommon_startup());
    g_log.clear();
    for (auto& a : g_action) a = nullptr;
  }
  void TearDown() override {
    for (auto& a : g_action) a = nullptr;
    Qxcommon_cleanup();
  }
  static int Post(const char* tunnel, const char* body = "m") {
    return AddMessageToTunnel(CCString(tunnel), CMessageInfo(CCString(body)));
  }
};

TEST(TunnelsNotStarted, EveryFunctionReturnsZeroBeforeAndAfter) {
  auto all_zero = [] {
    EXPECT_EQ(0, CreateMessageTunnel(CCString("jobs")));
    EXPECT_EQ(0, AddListenerToTunnel(CCString("jobs"), kL[0]));
    EXPECT_EQ(0, RemoveListenerFromTunnel(CCString("jobs"), kL[0]));
    EXPECT_EQ(0, AddMessageToTunnel(CCString("jobs"), CMessageInfo()));
  };
  all_zero();
  ASSERT_EQ(1, Qxcommon_startup());
  EXPECT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[0]));
  Qxcommon_cleanup();
  g_log.clear();
  all_zero();
  EXPECT_EQ("", g_log);
  // A new start-up begins with an empty registry.
  ASSERT_EQ(1, Qxcommon_startup());
  EXPECT_EQ(-1, TunnelListenerCount(CCString("jobs")));
  Qxcommon_cleanup();
}

TEST_F(Tunnels, DeliversInRegistrationOrderWithNameAndMessage) {
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[2]));
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[0]));
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[1]));
  EXPECT_EQ(1, Post("jobs", "started"));
  EXPECT_EQ("201", g_log);
  EXPECT_EQ("jobs", g_last_name);
  EXPECT_EQ("started", g_last_body);
}

TEST_F(Tunnels, DoubleRegistrationCallsTwiceAndOneRemovalRemovesBoth) {
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[0]));
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[1]));
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[0]));
  EXPECT_EQ(1, Post("jobs"));
  EXPECT_EQ("010", g_log);
  EXPECT_EQ(1, RemoveListenerFromTunnel(CCString("jobs"), kL[0]));
  EXPECT_EQ(1, TunnelListenerCount(CCString("jobs")));
  g_log.clear();
  EXPECT_EQ(1, Post("jobs"));
  EXPECT_EQ("1", g_log);
  EXPECT_EQ(1, RemoveListenerFromTunnel(CCString("jobs"), kL[0])) << "none left: still 1";
}

TEST_F(Tunnels, NamesAndUnknownTunnels) {
  // Posting where nobody listens is not an error, and creates nothing.
  EXPECT_EQ(1, Post("nobody"));
  EXPECT_EQ(-1, TunnelListenerCount(CCString("nobody")));
  // Removing from an unknown tunnel creates it.
  EXPECT_EQ(1, RemoveListenerFromTunnel(CCString("fresh"), kL[0]));
  EXPECT_EQ(0, TunnelListenerCount(CCString("fresh")));
  EXPECT_EQ(1, CreateMessageTunnel(CCString("made")));
  EXPECT_EQ(1, CreateMessageTunnel(CCString("made")));
  EXPECT_EQ(0, TunnelListenerCount(CCString("made")));
  // Case matters; the empty name is a name like any other.
  ASSERT_EQ(1, AddListenerToTunnel(CCString("Jobs"), kL[0]));
  ASSERT_EQ(1, AddListenerToTunnel(CCString("jobs"), kL[1]));
  ASSERT_EQ(1, AddListenerToTunnel(CCString(""), kL[2]));
  EXPECT_EQ(1, Post("jobs"));
  EXPECT_EQ(1, Post("JOBS"));
  EXPECT_EQ(1, Post("Jobs"));
  EXPECT_EQ(1, Post(""));
  EXPECT_EQ("102", g_log);
  // Many tunnels: the registry grows and keeps each one's listeners.
  for (int i = 0; i < 200; ++i) ASSERT_EQ(1, AddListenerToTunnel(CCString(std::to_string(i).c_str()), kL[i % 3]));
  g_log.clear();
  for (int i = 0; i < 200; i += 50) EXPECT_EQ(1, Post(std::to_string(i).c_str()));
  EXPECT_EQ("0210", g_log);
}

TEST_F(Tunnels, NullListenerIsRefused) {
  EXPECT_EQ(0, AddListenerToTunnel(CCString("jobs"), nullptr));
  EXPECT_EQ(1, Post("jobs"));
  EXPECT_EQ(1, RemoveListenerFromTunnel(CCString("jobs"), nullptr));
}

// --- Changes during delivery ---------------------------------------------------

void Add(int n) { ASSERT_EQ(1, AddListenerToTunnel(CCString("t"), kL[n])); }
void Remove(int n) { ASSERT_EQ(1, RemoveListenerFromTunnel(CCString("t"), kL[n])); }

TEST_F(Tunnels, ListenersChangingTheTunnelDuringDelivery) {
  // Listeners 0..3 registered in order. `acting` runs `action` the first time
  // it is called. `first` is the first message's deliveries, `second` the
  // next one's: a delivery calls exactly the listeners registered when it
  // began and not removed before their turn.
  struct Row {
    const char* what;
    int acting;
    std::function<void()> action;
    const char* first;
    const char* second;
  };
  const Row rows[] = {
      {"removes itself", 1, [] { Remove(1); }, "0123", "023"},
      {"first removes itself", 0, [] { Remove(0); }, "0123", "123"},
      {"last removes itself", 3, [] { Remove(3); }, "0123", "012"},
      {"removes the next", 1, [] { Remove(2); }, "013", "013"},
      {"removes an earlier one", 2, [] { Remove(0); }, "0123", "123"},
      {"removes itself and the next", 1, [] { Remove(1); Remove(2); }, "013", "03"},
      {"removes everyone", 1, [] { for (int n = 0; n < 4; ++n) Remove(n); }, "01", ""},
      {"adds a new one", 1, [] { Add(4); }, "0123", "01234"},
      {"adds itself again", 2, [] { Add(2); }, "0123", "01232"},
      {"removes itself and adds itself back", 1, [] { Remove(1); Add(1); }, "0123", "0231"},
      {"removes the next and adds it back", 1, [] { Remove(2); Add(2); }, "013", "0132"},
      {"removes an earlier one, then the next", 2, [] { Remove(0); Remove(3); }, "012", "12"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int n = 0; n < kListeners; ++n) Remove(n);
    for (int n = 0; n < 4; ++n) Add(n);
    bool done = false;
    g_action[r.acting] = [&] {
      if (done) return;
      done = true;
      r.action();
    };
    g_log.clear();
    EXPECT_EQ(1, Post("t"));
    EXPECT_EQ(r.first, g_log);
    g_log.clear();
    EXPECT_EQ(1, Post("t"));
    EXPECT_EQ(r.second, g_log);
    g_action[r.acting] = nullptr;
  }
}

TEST_F(Tunnels, ListenerPostingToItsOwnTunnelReachesEveryone) {
  for (int n = 0; n < 3; ++n) Add(n);
  int depth = 0;
  g_action[1] = [&] {
    if (depth++ == 0) { EXPECT_EQ(1, Post("t", "nested")); }
  };
  EXPECT_EQ(1, Post("t"));
  // The nested message reaches all three before the outer one goes on.
  EXPECT_EQ("01" "012" "2", g_log);
}

TEST_F(Tunnels, NestedDeliveriesBothSeeARemoval) {
  for (int n = 0; n < 4; ++n) Add(n);
  int calls = 0;
  // Listener 1 posts again; inside that nested delivery listener 2 removes
  // listener 3, which neither delivery must call afterwards.
  g_action[1] = [&] {
    if (calls++ == 0) { EXPECT_EQ(1, Post("t")); }
  };
  g_action[2] = [] { Remove(3); };
  EXPECT_EQ(1, Post("t"));
  EXPECT_EQ("01" "012" "2", g_log);
}

TEST_F(Tunnels, ListenerDestroyingTheRegistryStopsDeliverySafely) {
  // Hosts are told not to do this; it must still not free the list being
  // walked. (The registry's own clean-up, so that no start-up lock is taken
  // under the tunnel lock.)
  for (int n = 0; n < 3; ++n) Add(n);
  g_action[1] = [] {
    EXPECT_EQ(1, TunnelCleanup());
    EXPECT_EQ(0, Post("t")) << "stopped from here on";
  };
  EXPECT_EQ(1, Post("t"));
  EXPECT_EQ("01", g_log);
  EXPECT_EQ(0, Post("t"));
  EXPECT_EQ(-1, TunnelListenerCount(CCString("t")));
}

TEST_F(Tunnels, ListenerRestartingTheRegistryInsideANestedDelivery) {
  for (int n = 0; n < 3; ++n) Add(n);
  int calls = 0;
  g_action[1] = [&] {
    if (calls++ == 0) { EXPECT_EQ(1, Post("t")); }
  };
  g_action[2] = [] {
    EXPECT_EQ(1, TunnelCleanup());
    EXPECT_EQ(1, TunnelStartup());
    Add(0);  // on the new registry
  };
  EXPECT_EQ(1, Post("t"));
  EXPECT_EQ("01" "012", g_log) << "both walks end with the old registry";
  g_log.clear();
  EXPECT_EQ(1, Post("t"));
  EXPECT_EQ("0", g_log);
}

TEST_F(Tunnels, AllocationFailuresFailOneRequestAndLeakNothing) {
  Qxcommon_cleanup();  // the sweep owns the whole registry lifetime
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    g_log.clear();
    if (TunnelStartup() == 0) {
      s.Expect(s.failed(), "start-up fails only when made to");
      TunnelCleanup();
      return;
    }
    int added = AddListenerToTunnel(CCString("jobs"), kL[0]);
    s.Expect(added == 1 || s.failed(), "add");
    // The failure was one request's: the registry and the tunnel work on.
    if (added == 0) added = AddListenerToTunnel(CCString("jobs"), kL[0]);
    s.Expect(added == 1, "add again");
    const int posted = AddMessageToTunnel(CCString("jobs"), CMessageInfo(CCString("m")));
    s.Expect(posted == 1, "post");
    s.Expect(g_log == "0" || (s.failed() && g_log.empty()), "delivered once");
    s.Expect(RemoveListenerFromTunnel(CCString("jobs"), kL[0]) == 1 || s.failed(), "remove");
    TunnelCleanup();
  });
  ASSERT_EQ(1, Qxcommon_startup());  // for TearDown
}

// --- Threads ---------------------------------------------------------------------

std::atomic<int> g_active{0};
std::atomic<int> g_overlaps{0};
std::atomic<long> g_received{0};

void Counting(const CCString&, const CMessageInfo&) {
  if (g_active.fetch_add(1) != 0) g_overlaps.fetch_add(1);
  g_received.fetch_add(1);
  std::this_thread::yield();
  g_active.fetch_sub(1);
}

void CountingToo(const CCString& name, const CMessageInfo& m) { Counting(name, m); }

TEST_F(Tunnels, PostsFromManyThreadsAreDeliveredWholeAndOneAtATime) {
  constexpr int kThreads = 16;
  constexpr int kPosts = 300;
  g_received = 0;
  g_overlaps = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(1, AddListenerToTunnel(CCString("a"), Counting));
    ASSERT_EQ(1, AddListenerToTunnel(CCString("b"), CountingToo));
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const CCString name(t % 2 == 0 ? "a" : "b");
      for (int i = 0; i < kPosts; ++i) EXPECT_EQ(1, AddMessageToTunnel(name, CMessageInfo(i, CCString("x"))));
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(long{kThreads} * kPosts * 4, g_received.load());
  EXPECT_EQ(0, g_overlaps.load()) << "deliveries interleaved";
}

TEST_F(Tunnels, RegisteringAndRemovingWhileOtherThreadsPost) {
  g_received = 0;
  ASSERT_EQ(1, AddListenerToTunnel(CCString("a"), Counting));
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      while (!stop) EXPECT_EQ(1, AddMessageToTunnel(CCString("a"), CMessageInfo()));
    });
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      const CCString name(t % 2 == 0 ? "a" : "other");
      for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(1, AddListenerToTunnel(name, CountingToo));
        EXPECT_EQ(1, RemoveListenerFromTunnel(name, CountingToo));
      }
    });
  for (size_t t = 4; t < threads.size(); ++t) threads[t].join();
  stop = true;
  for (size_t t = 0; t < 4; ++t) threads[t].join();
  EXPECT_EQ(1, TunnelListenerCount(CCString("a")));
  EXPECT_EQ(0, TunnelListenerCount(CCString("other")));
  EXPECT_GT(g_received.load(), 0);
}

TEST(TunnelsLifetime, CleanupWhileOtherThreadsPostAndRegister) {
  // Threads keep using the tunnels while the library is stopped and started
  // again: each call either works (1) or finds the library stopped (0).
  ASSERT_EQ(1, Qxcommon_startup());
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      const CCString name(t % 2 == 0 ? "a" : "b");
      while (!stop) {
        const int add = AddListenerToTunnel(name, Counting);
        const int post = AddMessageToTunnel(name, CMessageInfo());
        const int remove = RemoveListenerFromTunnel(name, Counting);
        EXPECT_TRUE(add <= 1 && post <= 1 && remove <= 1 && add >= 0 && post >= 0 && remove >= 0);
      }
    });
  for (int i = 0; i < 200; ++i) {
    Qxcommon_cleanup();
    ASSERT_EQ(1, Qxcommon_startup());
  }
  stop = true;
  for (auto& th : threads) th.join();
  Qxcommon_cleanup();
}

}  // namespace
