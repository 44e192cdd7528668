// bench/formatter_bench.cpp — sprintfn against snprintf and fmt::format_to_n.
//
// Cases: a trace line mixing strings, integers and a double; mixed formats
// (integers, strings, characters and doubles in f, e and g, with flags,
// widths and precisions in one format); integers only; one long string.
// Each peer writes into a caller's buffer of the same size.
#include <benchmark/benchmark.h>
#include <qxcommon/strings.h>
#include <stdio.h>

#include <string>

#if QX_BENCH_HAVE_FMT
#include <fmt/format.h>
#endif

namespace {

// Times the same formatting work through sprintfn, snprintf and, when QX_BENCH_HAVE_FMT is set,
// fmt::format_to_n. A case such as "trace" or "integers" has one function per formatter, and those
// functions must keep equal arguments and matching formats, or their times stop being comparable.
// Most loops advance a counter that feeds the arguments, so the text changes from pass to pass.
// The result goes to DoNotOptimize, which keeps the compiler from dropping the call. One more
// trace case writes through CCString instead of a caller's buffer.
constexpr size_t kLine = 256;
// Built on the first call and kept until the program ends, so callers may hold its c_str() across
// the whole timed loop.
const std::string& LongText() {
  static const std::string s(1000, 'L');
  return s;
}

// --- Trace line ----------------------------------------------------------------

void Ours_Trace(benchmark::State& state) {
  char buf[kLine];
  int line = 0;
  for (auto _ : state) {
    ++line;
    // On the first pass line is 1, which gives "scheduler.cpp:1 [INFO    ] 0000BEF0 2.718". The
    // mask holds the line number in 0 to 1023, so that field never grows beyond four digits,
    // however many passes run.
    benchmark::DoNotOptimize(sprintfn(buf, sizeof buf, "%s:%d [%-8s] %08X %.3f", "scheduler.cpp", line & 1023, "INFO",
                                      0xBEEFu + static_cast<unsigned>(line), 2.71828));
    // DoNotOptimize above covers only the returned count; this makes the compiler treat the bytes
    // in buf as observed too.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Ours_Trace)->Name("Ours/trace");

void Snprintf_Trace(benchmark::State& state) {
  char buf[kLine];
  int line = 0;
  for (auto _ : state) {
    ++line;
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%s:%d [%-8s] %08X %.3f", "scheduler.cpp", line & 1023, "INFO",
                                      0xBEEFu + static_cast<unsigned>(line), 2.71828));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Snprintf_Trace)->Name("Peer_snprintf/trace");

// --- Mixed formats --------------------------------------------------------------

#define QX_MIXED_FORMAT "%-12s|%6d|%+.2f|%10.3e|%-8u|%c|%.4s|%g|%#x|%5.1f%%|%lld"
// Eleven arguments in the order of QX_MIXED_FORMAT and of the fmt string in Fmt_Mixed. Variadic
// calls do not convert to the type a format names, so each type must fit: the LL constant gives
// %lld its long long. The parameter is evaluated many times, so pass a plain variable, never ++i.
// For i = 1 the fields include "     1", "+1235.57", " 1.230e-04", "3999999999" (wider than its 8
// columns), "B", "trun", "0x9e3779b1" and " 99.4%".
#define QX_MIXED_ARGS(i)                                                                                        \
  "settings.ini", (i) & 4095, 1234.5678 + (i), 0.000123 * (i), 4000000000u - static_cast<unsigned>(i), static_cast<char>('A' + ((i) & 15)), \
      "truncated", 0.1 * (i), static_cast<unsigned>(i) * 2654435761u, 99.44, -9000000000LL - (i)

void Ours_Mixed(benchmark::State& state) {
  char buf[kLine];
  int i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(sprintfn(buf, sizeof buf, QX_MIXED_FORMAT, QX_MIXED_ARGS(i)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Ours_Mixed)->Name("Ours/mixed");

void Snprintf_Mixed(benchmark::State& state) {
  char buf[kLine];
  int i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, QX_MIXED_FORMAT, QX_MIXED_ARGS(i)));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Snprintf_Mixed)->Name("Peer_snprintf/mixed");

// --- Integers -------------------------------------------------------------------

void Ours_Integers(benchmark::State& state) {
  char buf[kLine];
  int i = 0;
  for (auto _ : state) {
    ++i;
    // For i = 1 this writes "1 3999999999 7 123456789013 -0000001 1     "; the zero padding counts
    // the sign among its 8 columns. The L constant keeps the fourth argument a long, as %ld needs.
    benchmark::DoNotOptimize(sprintfn(buf, sizeof buf, "%d %u %x %ld %08d %-6d", i, 4000000000u - static_cast<unsigned>(i), i * 7,
                                      123456789012L + i, -i, i & 255));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Ours_Integers)->Name("Ours/integers");

void Snprintf_Integers(benchmark::State& state) {
  char buf[kLine];
  int i = 0;
  for (auto _ : state) {
    ++i;
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "%d %u %x %ld %08d %-6d", i, 4000000000u - static_cast<unsigned>(i), i * 7,
                                      123456789012L + i, -i, i & 255));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Snprintf_Integers)->Name("Peer_snprintf/integers");

// --- One long string ---------------------------------------------------------------

void Ours_LongString(benchmark::State& state) {
  // The output is 1002 characters and a terminator, which kLine could not hold.
  char buf[2048];
  // Fetched once, so the check of the static inside LongText stays out of the timed loop.
  const char* s = LongText().c_str();
  for (auto _ : state) {
    benchmark::DoNotOptimize(sprintfn(buf, sizeof buf, "<%s>", s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Ours_LongString)->Name("Ours/long_string");

void Snprintf_LongString(benchmark::State& state) {
  char buf[2048];
  const char* s = LongText().c_str();
  for (auto _ : state) {
    benchmark::DoNotOptimize(snprintf(buf, sizeof buf, "<%s>", s));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Snprintf_LongString)->Name("Peer_snprintf/long_string");

// --- Into a string: the engine through CCString (no peer) ---------------------------

void OursString_Trace(benchmark::State& state) {
  // Lives outside the loop, so constructing and destroying it is not timed.
  CCString out;
  int line = 0;
  for (auto _ : state) {
    ++line;
    // The leading 5 is the number of arguments after the format; change both together.
    benchmark::DoNotOptimize(out.FormatNVARGS(5, "%s:%d [%-8s] %08X %.3f", "scheduler.cpp", line & 1023, "INFO",
                                              0xBEEFu + static_cast<unsigned>(line), 2.71828));
  }
}
BENCHMARK(OursString_Trace)->Name("OursString/trace");

#if QX_BENCH_HAVE_FMT
void Fmt_Trace(benchmark::State& state) {
  char buf[kLine];
  int line = 0;
  for (auto _ : state) {
    ++line;
    // format_to_n writes no terminator, so one byte is held back. Even when the text is cut, r.out
    // is at most buf + 255 and the write of the zero stays inside the buffer.
    auto r = fmt::format_to_n(buf, sizeof buf - 1, "{}:{} [{:<8}] {:08X} {:.3f}", "scheduler.cpp", line & 1023, "INFO",
                              0xBEEFu + static_cast<unsigned>(line), 2.71828);
    *r.out = '\0';
    // r.size is the length of the full text, even when cut, which matches what snprintf returns.
    benchmark::DoNotOptimize(r.size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Fmt_Trace)->Name("Peer_fmt/trace");

void Fmt_Mixed(benchmark::State& state) {
  char buf[kLine];
  int i = 0;
  for (auto _ : state) {
    ++i;
    // Mirrors QX_MIXED_FORMAT field by field. Numbers align right by default in fmt, so a
    // left-aligned one needs "<", and a literal percent sign is not doubled.
    auto r = fmt::format_to_n(buf, sizeof buf - 1, "{:<12}|{:6}|{:+.2f}|{:10.3e}|{:<8}|{}|{:.4}|{:g}|{:#x}|{:5.1f}%|{}",
                              QX_MIXED_ARGS(i));
    *r.out = '\0';
    benchmark::DoNotOptimize(r.size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Fmt_Mixed)->Name("Peer_fmt/mixed");

void Fmt_Integers(benchmark::State& state) {
  char buf[kLine];
  int i = 0;
  for (auto _ : state) {
    ++i;
    auto r = fmt::format_to_n(buf, sizeof buf - 1, "{} {} {:x} {} {:08} {:<6}", i, 4000000000u - static_cast<unsigned>(i),
                              i * 7, 123456789012L + i, -i, i & 255);
    *r.out = '\0';
    benchmark::DoNotOptimize(r.size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Fmt_Integers)->Name("Peer_fmt/integers");

void Fmt_LongString(benchmark::State& state) {
  char buf[2048];
  const std::string& s = LongText();
  for (auto _ : state) {
    // fmt gets the std::string with its length known, while the printf-style cases get a pointer
    // and must find the end themselves.
    auto r = fmt::format_to_n(buf, sizeof buf - 1, "<{}>", s);
    *r.out = '\0';
    benchmark::DoNotOptimize(r.size);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Fmt_LongString)->Name("Peer_fmt/long_string");
#endif

}  // namespace

BENCHMARK_MAIN();
