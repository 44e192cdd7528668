// bench/locale_bench.cpp — the cost of a language tag: locale_strcoll and
// locale_strftime against strcoll_l and strftime_l under the same locale.
//
// "File" cases run with the library started and the tag mapped through a
// locale file (each thread reuses the mapping while the settings cache is
// unchanged, checking the file on the disk every 100 ms); "Table"
// cases run without start-up, the tag found in the built-in table ("en",
// en_US.UTF-8 when installed, else the system default, made C.UTF-8 here).
// Every case runs under C.UTF-8 on a system without en_US.UTF-8, which is
// present on every glibc system.
#include <benchmark/benchmark.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <qxcommon/config.h>
#include <qxcommon/locale.h>

#include "platform/module.h"

namespace {

const char kA[] = "Gr\xC3\xBC\xC3\x9F" "e aus der Stadt, 0123";
const char kB[] = "Gr\xC3\xBC\xC3\x9F" "e aus dem Dorf, 4567";

// Before anything opens the system default.
const bool kDefaultIsCUtf8 = setenv("LC_ALL", "C.UTF-8", 1) == 0;

locale_t Peer() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

struct tm Time() {
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_year = 103;
  t.tm_mon = 1;
  t.tm_mday = 12;
  t.tm_wday = 3;
  return t;
}

// The library started over a locale file that maps "bench" to C.UTF-8.
class Started {
 public:
  Started() {
    char d[] = "/tmp/locale_bench_XXXXXX";
    dir_ = mkdtemp(d) != nullptr ? d : "/tmp";
    exe_ = dir_ + "/host";
    FILE* f = fopen((dir_ + "/qxlocale.ini").c_str(), "wb");
    if (f != nullptr) {
      fputs("[windows]\r\nbench=C.UTF-8\r\n", f);
      fclose(f);
    }
    qx::platform::testing::SetExecutablePath(exe_.c_str());
    IniCacheStartup();
    LocaleStartup();
  }
  ~Started() {
    LocaleCleanup();
    IniCacheCleanup();
    qx::platform::testing::SetExecutablePath(nullptr);
    unlink((dir_ + "/qxlocale.ini").c_str());
    rmdir(dir_.c_str());
  }

 private:
  std::string dir_;
  std::string exe_;
};

void Ours_StrcollFile(benchmark::State& st) {
  Started lib;
  for (auto _ : st) benchmark::DoNotOptimize(locale_strcoll("bench", kA, kB));
}
void Ours_StrcollTable(benchmark::State& st) {
  for (auto _ : st) benchmark::DoNotOptimize(locale_strcoll("en", kA, kB));
}
void Peer_Strcoll(benchmark::State& st) {
  benchmark::DoNotOptimize(kDefaultIsCUtf8);
  for (auto _ : st) benchmark::DoNotOptimize(strcoll_l(kA, kB, Peer()));
}

void Ours_StrftimeFile(benchmark::State& st) {
  Started lib;
  const struct tm t = Time();
  char out[256];
  for (auto _ : st) benchmark::DoNotOptimize(locale_strftime("bench", out, sizeof out, "%A %d %B %Y", &t));
}
void Ours_StrftimeTable(benchmark::State& st) {
  const struct tm t = Time();
  char out[256];
  for (auto _ : st) benchmark::DoNotOptimize(locale_strftime("en", out, sizeof out, "%A %d %B %Y", &t));
}
void Peer_Strftime(benchmark::State& st) {
  const struct tm t = Time();
  char out[256];
  for (auto _ : st) benchmark::DoNotOptimize(strftime_l(out, sizeof out, "%A %d %B %Y", &t, Peer()));
}

}  // namespace

BENCHMARK(Ours_StrcollFile)->Name("Ours/StrcollFile");
BENCHMARK(Peer_Strcoll)->Name("Peer/StrcollFile");
BENCHMARK(Ours_StrcollTable)->Name("Ours/StrcollTable");
BENCHMARK(Peer_Strcoll)->Name("Peer/StrcollTable");
BENCHMARK(Ours_StrftimeFile)->Name("Ours/StrftimeFile");
BENCHMARK(Peer_Strftime)->Name("Peer/StrftimeFile");
BENCHMARK(Ours_StrftimeTable)->Name("Ours/StrftimeTable");
BENCHMARK(Peer_Strftime)->Name("Peer/StrftimeTable");

BENCHMARK_MAIN();
