// bench/containers_bench.cpp — the hash table against std::unordered_map and
// absl::flat_hash_map (string keys of 8 and 32 bytes), the key hash alone
// against std::hash, and the lists against std::vector. Each case is run as
// Ours/<case>, Peer_std/<case> and, with Abseil, Peer_absl/<case>.
#include <benchmark/benchmark.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <qxcommon/containers.h>

#include "containers/elfhash.h"

#ifdef QX_BENCH_ABSL
#include <absl/container/flat_hash_map.h>
#endif

namespace {

// The state is advanced through the reference, so successive calls walk one sequence, and the same
// starting state gives the same numbers in every run and on both sides of a comparison. Each step
// adds an odd constant, so the state takes all 2^64 values before it repeats.
uint64_t SplitMix(uint64_t& s) {
  uint64_t z = (s += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Distinct identifier-like keys (letters and digits). `salt` gives a
// disjoint set of the same shape, for failed lookups.
std::vector<std::string> MakeKeys(size_t n, size_t length, uint64_t salt) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> keys;
  keys.reserve(n);
  uint64_t s = salt * 1000003u + length;
  for (size_t i = 0; i < n; ++i) {
    std::string k(length, ' ');
    for (size_t j = 0; j < length; ++j) k[j] = kChars[SplitMix(s) % 62];
    // The index in the first bytes keeps the keys distinct, and the salt
    // keeps the two sets apart.
    k[0] = kChars[salt % 62];
    // Writes the index in base 62, lowest digit first, into bytes 1 to 4. Index 1000 is 16 * 62 +
    // 8, so those bytes become "iqaa"; with salt 1 the key starts "biqaa", with salt 2 "ciqaa".
    // Four digits tell 62^4 = 14,776,336 indexes apart, well above the largest set of 1,000,000.
    // More keys than that, or a length below 5, would lose the guarantee of distinct keys.
    for (size_t j = 1, v = i; j < 5 && j < length; ++j, v /= 62) k[j] = kChars[v % 62];
    keys.push_back(std::move(k));
  }
  return keys;
}

// The same keys in a shuffled order: lookups and removals in insertion
// order would favour the node-based peer, whose nodes then lie in memory in
// the order they are visited.
const std::vector<std::string>& Shuffled(const std::vector<std::string>& keys) {
  // Keyed by the address of the vector, not by its contents. The argument must therefore stay
  // alive and unchanged, as the vectors owned by the cache in Keys() do; a temporary whose address
  // was reused would get the shuffled copy of another set.
  static std::map<const void*, std::vector<std::string>> cache;
  auto& v = cache[&keys];
  if (v.empty()) {
    v = keys;
    uint64_t s = 7;
    // A Fisher-Yates shuffle: each slot from the last down to the second swaps with a slot at or
    // before it. The seed is fixed, so every map type is probed in the same order.
    for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[SplitMix(s) % i]);
  }
  return v;
}

// Builds each set once and then returns the same object, since the library may call a benchmark
// function several times while it settles on an iteration count. Inserting into a std::map does
// not move its other elements, so references handed out earlier stay valid when a further set is
// added.
const std::vector<std::string>& Keys(size_t n, size_t length, bool present) {
  static std::map<std::tuple<size_t, size_t, bool>, std::vector<std::string>> cache;
  auto& v = cache[{n, length, present}];
  if (v.empty()) v = MakeKeys(n, length, present ? 1 : 2);
  return v;
}

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned int L(const std::string& s) { return static_cast<unsigned int>(s.size()); }

// Every map entry stores the address of this one variable. What matters is that the address is not
// null, because Ours::Find takes a null result from Get as a miss.
int g_datum = 0;

// --- The three maps behind one shape ------------------------------------------

struct Ours {
  CBaseHashTable t;
  void Insert(const std::string& k) { benchmark::DoNotOptimize(t.Add(&g_datum, U(k), L(k))); }
  bool Find(const std::string& k) const { return t.Get(U(k), L(k)) != nullptr; }
  void Erase(const std::string& k) { benchmark::DoNotOptimize(t.Remove(U(k), L(k))); }
};

// Has the same Insert, Find and Erase as the other wrappers, which is all the benchmark templates
// below ask of a map type. emplace copies the key into the map, so that copy is part of the insert
// time.
struct PeerStd {
  std::unordered_map<std::string, void*> m;
  void Insert(const std::string& k) { m.emplace(k, &g_datum); }
  bool Find(const std::string& k) const { return m.find(k) != m.end(); }
  void Erase(const std::string& k) { m.erase(k); }
};

#ifdef QX_BENCH_ABSL
struct PeerAbsl {
  absl::flat_hash_map<std::string, void*> m;
  void Insert(const std::string& k) { m.emplace(k, &g_datum); }
  bool Find(const std::string& k) const { return m.find(k) != m.end(); }
  void Erase(const std::string& k) { m.erase(k); }
};
#endif

// Times the construction of an empty map and its growth to n keys, with no size given in advance.
// The map sits behind a unique_ptr so that its destruction can be placed in the paused stretch
// rather than at the end of the loop body.
template <class Map>
void Insert(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)), true);
  for (auto _ : state) {
    auto m = std::make_unique<Map>();
    for (const auto& k : keys) m->Insert(k);
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}

// The map is filled once before the loop, so only the finds are timed. A pass over n probes must
// find all n for hits and none for misses: with 1,000 keys, found has to be 1000 or 0, and
// anything else marks the run as failed.
template <class Map>
void Lookup(benchmark::State& state, bool hit) {
  const size_t n = static_cast<size_t>(state.range(0));
  const size_t len = static_cast<size_t>(state.range(1));
  const auto& keys = Keys(n, len, true);
  auto m = std::make_unique<Map>();
  for (const auto& k : keys) m->Insert(k);
  const auto& probes = Shuffled(hit ? keys : Keys(n, len, false));
  for (auto _ : state) {
    size_t found = 0;
    for (const auto& k : probes) found += m->Find(k);
    benchmark::DoNotOptimize(found);
    if (found != (hit ? n : 0)) state.SkipWithError("wrong lookup result");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// The registration macro expects a function that takes only the state, so these two wrappers fix
// the hit flag.
template <class Map>
void LookupHit(benchmark::State& state) { Lookup<Map>(state, true); }
template <class Map>
void LookupMiss(benchmark::State& state) { Lookup<Map>(state, false); }

// Erasing empties the map, so each pass needs a freshly filled one. Filling and destroying it
// happen with the timer paused.
template <class Map>
void Remove(benchmark::State& state) {
  const auto& keys = Keys(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)), true);
  for (auto _ : state) {
    state.PauseTiming();
    auto m = std::make_unique<Map>();
    for (const auto& k : keys) m->Insert(k);
    state.ResumeTiming();
    for (const auto& k : Shuffled(keys)) m->Erase(k);
    state.PauseTiming();
    m.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}

// Registers eight runs per benchmark, four key counts for each of two key lengths. The order in
// Args matters: range(0) is read as the number of keys and range(1) as their length.
void MapArgs(benchmark::internal::Benchmark* b) {
  for (int64_t len : {8, 32})
    for (int64_t n : {1000, 10000, 100000, 1000000}) b->Args({n, len});
  b->ArgNames({"keys", "bytes"})->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}

// The operation name serves both as the function template and, through #op, as the label: Insert
// gives "Ours/Insert" and "Peer_std/Insert". The macro ends in its own semicolon, so its uses have
// none.
#define QX_MAP_BENCH(op)                                                         \
  BENCHMARK_TEMPLATE(op, Ours)->Name("Ours/" #op)->Apply(MapArgs);               \
  BENCHMARK_TEMPLATE(op, PeerStd)->Name("Peer_std/" #op)->Apply(MapArgs);
QX_MAP_BENCH(Insert)
QX_MAP_BENCH(LookupHit)
QX_MAP_BENCH(LookupMiss)
QX_MAP_BENCH(Remove)
#ifdef QX_BENCH_ABSL
BENCHMARK_TEMPLATE(Insert, PeerAbsl)->Name("Peer_absl/Insert")->Apply(MapArgs);
BENCHMARK_TEMPLATE(LookupHit, PeerAbsl)->Name("Peer_absl/LookupHit")->Apply(MapArgs);
BENCHMARK_TEMPLATE(LookupMiss, PeerAbsl)->Name("Peer_absl/LookupMiss")->Apply(MapArgs);
BENCHMARK_TEMPLATE(Remove, PeerAbsl)->Name("Peer_absl/Remove")->Apply(MapArgs);
#endif

// --- The key hash alone -------------------------------------------------------
// The share of a lookup that no table layout can change: the table's ELF
// hash against the one std::unordered_map<std::string, ...> uses, over the
// same keys.

void OursKeyHash(benchmark::State& state) {
  const auto& keys = Keys(1000, static_cast<size_t>(state.range(0)), true);
  for (auto _ : state) {
    // The sum may wrap around, which does no harm; it only makes every hash result count, so that
    // the calls cannot be dropped.
    uint32_t sum = 0;
    for (const auto& k : keys) sum += qx::ElfHash(U(k), L(k));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}

void PeerKeyHash(benchmark::State& state) {
  const auto& keys = Keys(1000, static_cast<size_t>(state.range(0)), true);
  const std::hash<std::string> hash;
  for (auto _ : state) {
    size_t sum = 0;
    for (const auto& k : keys) sum += hash(k);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
}

BENCHMARK(OursKeyHash)->Name("Ours/KeyHash")->ArgName("bytes")->Arg(8)->Arg(32);
BENCHMARK(PeerKeyHash)->Name("Peer_std/KeyHash")->ArgName("bytes")->Arg(8)->Arg(32);

// --- Lists ------------------------------------------------------------------------

std::vector<int> Numbers(size_t n) {
  // Values run from 0 to 999,999 and may repeat. With the fixed seed both sides get the same
  // numbers, and a shorter list is a prefix of a longer one.
  std::vector<int> v(n);
  uint64_t s = 42;
  for (auto& x : v) x = static_cast<int>(SplitMix(s) % 1000000);
  return v;
}

// The arguments are the stored item pointers themselves, each pointing to an int. Comparing
// instead of subtracting keeps the result right for any two ints, where a difference could
// overflow.
int CompareInts(const void* a, const void* b) {
  const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

void OursAppend(benchmark::State& state) {
  const auto v = Numbers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CBaseList l;
    // The loop variable must be a reference: the list is given the address of the element inside
    // v, not that of a copy that ends with each step.
    for (const int& x : v) benchmark::DoNotOptimize(l.AddTail(&x));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void PeerAppend(benchmark::State& state) {
  const auto v = Numbers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop without a reserve, so regrowth and the final release are timed,
    // just as the list's construction and destruction are in OursAppend.
    std::vector<const void*> l;
    for (const int& x : v) l.push_back(&x);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OursIndexedGet(benchmark::State& state) {
  const auto v = Numbers(static_cast<size_t>(state.range(0)));
  CBaseList l;
  for (const int& x : v) (void)l.AddTail(&x);
  for (auto _ : state) {
    long sum = 0;
    for (int i = 0; i < l.Size(); ++i) sum += *static_cast<const int*>(l.Get(i));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void PeerIndexedGet(benchmark::State& state) {
  const auto v = Numbers(static_cast<size_t>(state.range(0)));
  std::vector<const void*> l;
  for (const int& x : v) l.push_back(&x);
  for (auto _ : state) {
    long sum = 0;
    for (size_t i = 0; i < l.size(); ++i) sum += *static_cast<const int*>(l[i]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OursBinaryInsert(benchmark::State& state) {
  const auto v = Numbers(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    CSortedBaseList l(CompareInts);
    for (const int& x : v) benchmark::DoNotOptimize(l.AddInOrder(&x));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void PeerBinaryInsert(benchmark::State& state) {
  const auto v = Numbers(static_cast<size_t>(state.range(0)));
  int (*compare)(const void*, const void*) = CompareInts;
  // Hides the pointer's value from the compiler, so the comparisons stay indirect calls instead of
  // being inlined into the search.
  benchmark::DoNotOptimize(compare);
  for (auto _ : state) {
    std::vector<const void*> l;
    for (const int& x : v) {
      // Finds the first item not less than the new one, so an equal value goes in front of its
      // equals: 5 into 2, 5, 5, 9 lands at index 1. The search takes about 15 comparisons at
      // 30,000 items, but the insert shifts everything behind that position, so the total work
      // grows with the square of the count.
      auto at = std::lower_bound(l.begin(), l.end(), static_cast<const void*>(&x),
                                 [compare](const void* a, const void* b) { return compare(a, b) < 0; });
      l.insert(at, &x);
    }
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(OursAppend)->Name("Ours/Append")->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerAppend)->Name("Peer_std/Append")->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursIndexedGet)->Name("Ours/IndexedGet")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerIndexedGet)->Name("Peer_std/IndexedGet")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(OursBinaryInsert)->Name("Ours/BinaryInsert")->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(PeerBinaryInsert)->Name("Peer_std/BinaryInsert")->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
