// bench/files_bench.cpp — what sharing costs: an open with a sharing mode
// (five record locks and two stat calls) against fopen, and copying a file
// through the library against a plain fread/fwrite loop. Cases run as
// Ours/<case> and Peer/<case>.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <qxcommon/files.h>

namespace {

// Owns a temporary directory with the input files for all cases. The constructor only names the
// copy target; the copy cases create it.
struct Files {
  std::string dir, small, big, copy;
  Files() {
    // mkdtemp overwrites the X's in place, so this has to be a writable array.
    char tmpl[] = "/tmp/qx-files-bench.XXXXXX";
    dir = mkdtemp(tmpl);
    small = dir + "/small.ini";
    big = dir + "/big.bin";
    copy = dir + "/copy.bin";
    FILE* f = fopen(small.c_str(), "w");
    fputs("[s]\nk=v\n", f);
    fclose(f);
    f = fopen(big.c_str(), "wb");
    std::string block(1 << 16, 'x');
    for (int i = 0; i < 16; ++i) fwrite(block.data(), 1, block.size(), f);  // 1 MiB
    fclose(f);
  }
  ~Files() {
    unlink(small.c_str());
    unlink(big.c_str());
    // If no copy case ran, this file does not exist and the failed unlink is ignored. The files
    // must go before rmdir, which removes only an empty directory.
    unlink(copy.c_str());
    rmdir(dir.c_str());
  }
};

// Built on the first call and destroyed at normal program exit, so all cases share one set of
// files.
Files& Fixture() {
  static Files f;
  return f;
}

void Ours_OpenClose(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = qxfsopen(Fixture().small.c_str(), "r", QX_SH_DENYWR, 0);
    benchmark::DoNotOptimize(f);
    fclose(f);
  }
}

void Peer_OpenClose(benchmark::State& state) {
  for (auto _ : state) {
    FILE* f = fopen(Fixture().small.c_str(), "r");
    benchmark::DoNotOptimize(f);
    fclose(f);
  }
}

void Ours_Copy1MiB(benchmark::State& state) {
  for (auto _ : state) {
    if (CopyFromFileToFile(Fixture().big.c_str(), Fixture().copy.c_str(), QX_COPY_BINARY) != 0) {
      state.SkipWithError("copy failed");
    }
  }
  // Must match the size of the big file: 16 blocks of 65,536 bytes are 1,048,576.
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

void Peer_Copy1MiB(benchmark::State& state) {
  char buffer[4096];
  for (auto _ : state) {
    FILE* from = fopen(Fixture().big.c_str(), "rb");
    // Opening with "wb" empties the previous copy, so each pass writes the whole file again: 256
    // full buffers, then a read of 0 ends the loop.
    FILE* to = fopen(Fixture().copy.c_str(), "wb");
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, from)) > 0) fwrite(buffer, 1, n, to);
    fclose(from);
    fclose(to);
  }
  state.SetBytesProcessed(state.iterations() * (1 << 20));
}

}  // namespace

BENCHMARK(Ours_OpenClose)->Name("Ours/OpenClose");
BENCHMARK(Peer_OpenClose)->Name("Peer/OpenClose");
BENCHMARK(Ours_Copy1MiB)->Name("Ours/Copy1MiB");
BENCHMARK(Peer_Copy1MiB)->Name("Peer/Copy1MiB");

BENCHMARK_MAIN();
