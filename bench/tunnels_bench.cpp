// bench/tunnels_bench.cpp — posting a message to a tunnel with 1 and 16
// listeners, from one thread (latency) and from four at once (throughput),
// against the plain alternative: a vector of std::function called under a
// std::mutex. Cases run as Ours/<case> and Peer/<case>.
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include <qxcommon/frame.h>
#include <qxcommon/tunnels.h>

namespace {

// Times delivering one message to 1 or 16 listeners through AddMessageToTunnel, and through a
// mutex-guarded vector of std::function with the same Listener. The benchmark argument picks the
// target through Tunnel or Peers, which register their listeners on first use. main starts the
// library, makes both registrations, runs the cases and only then cleans up, so no post happens
// outside the library's lifetime.
std::atomic<long> g_calls{0};

// May run on several threads at once, hence the atomic count. Reading the version makes sure the
// message is really used.
void Listener(const CCString&, const CMessageInfo& m) {
  benchmark::DoNotOptimize(m.version);
  g_calls.fetch_add(1, std::memory_order_relaxed);
}

// A tunnel per listener count, registered once for the whole run.
const CCString& Tunnel(int listeners) {
  static const CCString one("bench.one");
  static const CCString sixteen("bench.sixteen");
  // Initialization of a local static runs once even when threads arrive together. It uses both
  // names, so they must be declared above it.
  static const bool registered = [] {
    bool ok = AddListenerToTunnel(one, Listener) == 1;
    for (int i = 0; i < 16; ++i) ok = ok && AddListenerToTunnel(sixteen, Listener) == 1;
    return ok;
  }();
  (void)registered;
  // Any count other than 1 selects the tunnel with sixteen listeners.
  return listeners == 1 ? one : sixteen;
}

void Ours(benchmark::State& state) {
  const CCString& name = Tunnel(static_cast<int>(state.range(0)));
  // Built once per thread before the loop, so only the posting is timed.
  const CMessageInfo message(1, CCString("job 42 done"));
  for (auto _ : state) benchmark::DoNotOptimize(AddMessageToTunnel(name, message));
  state.SetItemsProcessed(state.iterations());
}

struct PeerTunnel {
  std::mutex lock;
  std::vector<std::function<void(const CCString&, const CMessageInfo&)>> listeners;
};

PeerTunnel& Peers(int listeners) {
  static PeerTunnel one, sixteen;
  static const bool registered = [] {
    one.listeners.emplace_back(Listener);
    for (int i = 0; i < 16; ++i) sixteen.listeners.emplace_back(Listener);
    return true;
  }();
  (void)registered;
  return listeners == 1 ? one : sixteen;
}

void Peer(benchmark::State& state) {
  PeerTunnel& tunnel = Peers(static_cast<int>(state.range(0)));
  const CCString name("bench.peer");
  const CMessageInfo message(1, CCString("job 42 done"));
  for (auto _ : state) {
    // Held for the whole delivery, so posts from four threads run one after another.
    std::lock_guard<std::mutex> guard(tunnel.lock);
    for (const auto& listener : tunnel.listeners) listener(name, message);
  }
  state.SetItemsProcessed(state.iterations());
}

void Post1(benchmark::State& s) { Ours(s); }
void Post16(benchmark::State& s) { Ours(s); }
void PeerPost1(benchmark::State& s) { Peer(s); }
void PeerPost16(benchmark::State& s) { Peer(s); }

}  // namespace

BENCHMARK(Post1)->Name("Ours/post_1_listener")->Arg(1);
BENCHMARK(PeerPost1)->Name("Peer/post_1_listener")->Arg(1);
BENCHMARK(Post16)->Name("Ours/post_16_listeners")->Arg(16);
BENCHMARK(PeerPost16)->Name("Peer/post_16_listeners")->Arg(16);
// Four threads post to the same tunnel; wall-clock time then shows the combined throughput.
BENCHMARK(Post1)->Name("Ours/post_1_listener_4_threads")->Arg(1)->Threads(4)->UseRealTime();
BENCHMARK(PeerPost1)->Name("Peer/post_1_listener_4_threads")->Arg(1)->Threads(4)->UseRealTime();
BENCHMARK(Post16)->Name("Ours/post_16_listeners_4_threads")->Arg(16)->Threads(4)->UseRealTime();
BENCHMARK(PeerPost16)->Name("Peer/post_16_listeners_4_threads")->Arg(16)->Threads(4)->UseRealTime();

int main(int argc, char** argv) {
  if (Qxcommon_startup() != 1) return 1;
  // Removes the flags it knows from argv, so whatever remains is reported as unrecognized on the
  // next line.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Register before any timed thread starts.
  (void)Tunnel(1);
  (void)Peers(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Qxcommon_cleanup();
  return 0;
}
