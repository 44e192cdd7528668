// bench/config_bench.cpp — the settings cache.
//
//   Parse10MB      a 10 MB settings file into memory: our loader building the
//                  cache records, inih's parser filling a std::unordered_map
//   CachedLookup   one value from a file already read (ours includes the one
//                  stat that checks the file for changes, most of its time),
//                  against std::unordered_map
//   WriteOneKeyOf1000  one changed key written to a 1,000-key file (ours only:
//                  read-check, temporary, fsync, rename, directory fsync)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <unordered_map>

#include <qxcommon/config.h>

#include "config/ini_parse.h"
#include "config/ini_records.h"

#ifdef QX_BENCH_INIH
#include <ini.h>
#endif

namespace {

// Sections of 100 keys with values of 20 to 60 bytes, to about `bytes`.
std::string MakeText(size_t bytes) {
  std::string text;
  unsigned s = 1;
  for (int section = 0; text.size() < bytes; ++section) {
    text += "[Section" + std::to_string(section) + "]\r\n";
    for (int k = 0; k < 100; ++k) {
      s = s * 1103515245u + 12345u;
      text += "Key" + std::to_string(k) + " = " + std::string(20 + (s >> 16) % 40, static_cast<char>('a' + k % 26)) + "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

const std::string& Text10MB() {
  static const std::string text = MakeText(10u << 20);
  return text;
}

std::string TempFile(const char* name, const std::string& text) {
  char dir[] = "/tmp/qx_config_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr) abort();
  const std::string path = std::string(dir) + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) abort();
  return path;
}

void RemoveTemp(const std::string& path) {
  unlink(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}

void Ours_Parse10MB(benchmark::State& state) {
  const std::string& text = Text10MB();
  for (auto _ : state) {
    qx::CIniFile file;
    if (qx::ParseIniText(file, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 0) abort();
    benchmark::DoNotOptimize(file.Size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(Ours_Parse10MB)->Name("Ours/Parse10MB")->Unit(benchmark::kMillisecond);

#ifdef QX_BENCH_INIH
using Map = std::unordered_map<std::string, std::string>;
int Store(void* user, const char* section, const char* name, const char* value) {
  std::string key = section;
  key += '\0';
  key += name;
  for (char& c : key) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  (*static_cast<Map*>(user))[key] = value;
  return 1;
}
void Peer_Parse10MB(benchmark::State& state) {
  const std::string& text = Text10MB();
  for (auto _ : state) {
    Map map;
    if (ini_parse_string(text.c_str(), Store, &map) != 0) abort();
    benchmark::DoNotOptimize(map.size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(Peer_Parse10MB)->Name("Peer/Parse10MB")->Unit(benchmark::kMillisecond);
#endif

void Ours_CachedLookup(benchmark::State& state) {
  const std::string path = TempFile("lookup.ini", MakeText(64u << 10));
  IniCacheStartup();
  char buf[128];
  xGetPrivateProfileString("Section3", "Key42", "", buf, sizeof buf, path.c_str());
  for (auto _ : state) {
    benchmark::DoNotOptimize(xGetPrivateProfileString("Section3", "Key42", "", buf, sizeof buf, path.c_str()));
  }
  IniCacheCleanup();
  RemoveTemp(path);
}
BENCHMARK(Ours_CachedLookup)->Name("Ours/CachedLookup");

void Peer_CachedLookup(benchmark::State& state) {
  std::unordered_map<std::string, std::string> map;
  for (int s = 0; s < 10; ++s) {
    for (int k = 0; k < 100; ++k) {
      map["section" + std::to_string(s) + '\0' + "key" + std::to_string(k)] = std::string(40, 'v');
    }
  }
  char buf[128];
  for (auto _ : state) {
    // What a caller does with a map: build the key, find, copy the value out.
    std::string key = "Section3";
    key += '\0';
    key += "Key42";
    for (char& c : key) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
    auto it = map.find(key);
    strncpy(buf, it->second.c_str(), sizeof buf - 1);
    buf[sizeof buf - 1] = '\0';
    benchmark::DoNotOptimize(buf);
  }
}
BENCHMARK(Peer_CachedLookup)->Name("Peer/CachedLookup");

void Ours_WriteOneKeyOf1000(benchmark::State& state) {
  std::string text = "[s]\r\n";
  for (int k = 0; k < 1000; ++k) text += "key" + std::to_string(k) + "=" + std::string(30, 'v') + "\r\n";
  const std::string path = TempFile("write.ini", text);
  IniCacheStartup();
  int i = 0;
  for (auto _ : state) {
    if (xWritePrivateProfileString("s", "key500", (i++ & 1) != 0 ? "a" : "b", path.c_str()) != 1) abort();
  }
  IniCacheCleanup();
  RemoveTemp(path);
}
BENCHMARK(Ours_WriteOneKeyOf1000)->Name("Ours/WriteOneKeyOf1000")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
