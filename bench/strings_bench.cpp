// bench/strings_bench.cpp — CCString against std::string, and the UTF-8
// coder against ICU and iconv, on ASCII, Latin and CJK text.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <string.h>

#include <string>
#include <vector>

#include <qxcommon/strings.h>

#ifdef QX_BENCH_ICU
#include <unicode/ustring.h>
#endif

namespace {

// --- CCString against std::string -------------------------------------------

const char kLineText[] = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
// Eight characters, so the 1000 appends of the Concat cases end with a string of 8000.
const char kSegmentText[] = "segment,";

// Both sides get the text as a run-time pointer, so neither can have its
// length folded at compile time.
const char* Opaque(const char* p) {
  // Makes the compiler assume that p may have changed, so it can no longer tie the pointer to a
  // literal of known length.
  benchmark::DoNotOptimize(p);
  return p;
}
const char* const kLine = Opaque(kLineText);
const char* const kSegment = Opaque(kSegmentText);

void Ours_Copy(benchmark::State& st) {
  // One object serves all passes, so each copy replaces the text of the pass before. The Construct
  // cases time creation and destruction instead.
  CCString s;
  for (auto _ : st) {
    s.Copy(kLine);
    benchmark::DoNotOptimize(s.GetPointer());
  }
}
void Peer_Copy(benchmark::State& st) {
  std::string s;
  for (auto _ : st) {
    s.assign(kLine);
    benchmark::DoNotOptimize(s.data());
  }
}

void Ours_Construct(benchmark::State& st) {
  for (auto _ : st) {
    CCString s(kLine);
    benchmark::DoNotOptimize(s.GetPointer());
  }
}
void Peer_Construct(benchmark::State& st) {
  for (auto _ : st) {
    std::string s(kLine);
    benchmark::DoNotOptimize(s.data());
  }
}

void Ours_Concat(benchmark::State& st) {
  for (auto _ : st) {
    // Starts empty on every pass, so the cost of growing to the full length is measured each time.
    CCString s;
    for (int i = 0; i < 1000; ++i) s.Concat(kSegment);
    benchmark::DoNotOptimize(s.GetPointer());
  }
}
void Peer_Concat(benchmark::State& st) {
  for (auto _ : st) {
    std::string s;
    for (int i = 0; i < 1000; ++i) s.append(kSegment);
    benchmark::DoNotOptimize(s.data());
  }
}

// The filler is 29 characters long and is added 142 times, which puts "needle" at offset 4118. The
// filler never contains the word, so a search has to cross all of it.
std::string Haystack() {
  std::string h;
  while (h.size() < 4096) h += "abcdefghij klmnopqrst uvwxyz ";
  return h + "needle in the haystack";
}

void Ours_FindSubString(benchmark::State& st) {
  const CCString s(Haystack().c_str());
  for (auto _ : st) benchmark::DoNotOptimize(s.FindSubString("needle"));
}
void Peer_FindSubString(benchmark::State& st) {
  const std::string s = Haystack();
  for (auto _ : st) benchmark::DoNotOptimize(s.find("needle"));
}

void Ours_Compare(benchmark::State& st) {
  // Equal texts are the longest case for a comparison: no early difference ends it before all 256
  // characters are checked.
  const std::string text(256, 'x');
  const CCString a(text.c_str());
  const CCString b(text.c_str());
  for (auto _ : st) benchmark::DoNotOptimize(a.Compare(b));
}
void Peer_Compare(benchmark::State& st) {
  const std::string a(256, 'x');
  const std::string b(256, 'x');
  for (auto _ : st) benchmark::DoNotOptimize(a.compare(b));
}

BENCHMARK(Ours_Copy)->Name("Ours/Copy");
BENCHMARK(Peer_Copy)->Name("Peer/Copy");
BENCHMARK(Ours_Construct)->Name("Ours/Construct");
BENCHMARK(Peer_Construct)->Name("Peer/Construct");
BENCHMARK(Ours_Concat)->Name("Ours/Concat1000");
BENCHMARK(Peer_Concat)->Name("Peer/Concat1000");
BENCHMARK(Ours_FindSubString)->Name("Ours/FindSubString4K");
BENCHMARK(Peer_FindSubString)->Name("Peer/FindSubString4K");
BENCHMARK(Ours_Compare)->Name("Ours/Compare256");
BENCHMARK(Peer_Compare)->Name("Peer/Compare256");

// --- UTF-8 <-> UTF-16 ------------------------------------------------------------

// About 4 KB of UTF-8 for each script.
std::string Text(int kind) {
  // Some literals are split after a hex escape because the next letter, such as the "a" of "ais",
  // is itself a hex digit and would be read as part of the escape.
  const char* piece = kind == 0   ? "Plain ASCII text, as configuration files hold it. "
                      : kind == 1 ? "Fran\xC3\xA7" "ais, Espa\xC3\xB1ol, Stra\xC3\x9F" "e, na\xC3\xAFve caf\xC3\xA9. "
                                  : "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x80\x82";
  std::string t;
  while (t.size() < 4096) t += piece;
  // Whole pieces only, so no multi-byte sequence is cut at the end. The CJK piece has 21 bytes and
  // is added 196 times, giving 4116 bytes for 1372 characters.
  return t;
}

std::vector<unsigned short> Units(const std::string& utf8) {
  // UTF-8 never needs more UTF-16 units than it has bytes, so one unit per byte and one for the
  // terminator is enough.
  std::vector<unsigned short> u(utf8.size() + 1);
  xUTF8ToUnicode(u.data(), utf8.c_str(), static_cast<unsigned>(u.size()), -1);
  size_t n = 0;
  while (u[n] != 0) ++n;
  // Keeps the terminating zero in the vector, which is why callers pass units.size() - 1 as the
  // length.
  u.resize(n + 1);
  return u;
}

void Ours_ToUtf16(benchmark::State& st, int kind) {
  const std::string text = Text(kind);
  std::vector<unsigned short> out(text.size() + 1);
  for (auto _ : st) {
    benchmark::DoNotOptimize(
        xUTF8ToUnicode(out.data(), text.data(), static_cast<unsigned>(out.size()), static_cast<int>(text.size())));
  }
  // Both directions count the UTF-8 bytes of the text, so their rates can be set side by side.
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(text.size()));
}

void Ours_ToUtf8(benchmark::State& st, int kind) {
  const std::vector<unsigned short> units = Units(Text(kind));
  // A unit takes at most 3 bytes in UTF-8; a surrogate pair takes 4 for its two units, so the
  // bound holds for it too.
  std::vector<char> out(3 * units.size() + 1);
  for (auto _ : st) {
    benchmark::DoNotOptimize(xUnicodeToUTF8(out.data(), units.data(), static_cast<unsigned>(out.size()),
                                            static_cast<int>(units.size() - 1)));
  }
  // Text is built again here, after the loop, so it adds nothing to the measured time.
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(Text(kind).size()));
}

#ifdef QX_BENCH_ICU
void Icu_ToUtf16(benchmark::State& st, int kind) {
  const std::string text = Text(kind);
  std::vector<UChar> out(text.size() + 1);
  for (auto _ : st) {
    // Reset on each pass, because ICU functions return without working when the code passed in
    // already holds a failure.
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &n, text.data(), static_cast<int32_t>(text.size()),
                  &err);
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(text.size()));
}

void Icu_ToUtf8(benchmark::State& st, int kind) {
  const std::vector<unsigned short> units = Units(Text(kind));
  std::vector<char> out(3 * units.size() + 1);
  for (auto _ : st) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &n, reinterpret_cast<const UChar*>(units.data()),
                static_cast<int32_t>(units.size() - 1), &err);
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(Text(kind).size()));
}
#endif

// iconv with its descriptor opened once, as a careful caller would.
void Iconv_Run(benchmark::State& st, const char* to, const char* from, const char* in, size_t inbytes,
               size_t outbytes) {
  iconv_t cd = iconv_open(to, from);
  std::vector<char> out(outbytes);
  for (auto _ : st) {
    // iconv advances both pointers and lowers both counts, so each pass needs fresh copies or it
    // would find no input left. The cast only satisfies the char** parameter.
    char* ip = const_cast<char*>(in);
    size_t il = inbytes;
    char* op = out.data();
    size_t ol = out.size();
    benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
  }
  iconv_close(cd);
}

void Iconv_ToUtf16(benchmark::State& st, int kind) {
  const std::string text = Text(kind);
  // At most one two-byte unit per input byte, so the output always fits. Naming the byte order
  // keeps iconv from writing a byte-order mark.
  Iconv_Run(st, "UTF-16LE", "UTF-8", text.data(), text.size(), 2 * text.size() + 2);
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(text.size()));
}

void Iconv_ToUtf8(benchmark::State& st, int kind) {
  const std::vector<unsigned short> units = Units(Text(kind));
  // The length is in bytes and leaves out the terminating unit.
  Iconv_Run(st, "UTF-8", "UTF-16LE", reinterpret_cast<const char*>(units.data()), 2 * (units.size() - 1),
            3 * units.size() + 1);
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(Text(kind).size()));
}

// The index is the kind that Text takes, so the order must follow the choices there.
const char* const kKinds[] = {"ASCII", "Latin", "CJK"};

// Registers each converter for each script at run time, passing k on as the extra argument. The
// return value exists only so that a namespace-scope constant can call the function.
int Register() {
  for (int k = 0; k < 3; ++k) {
    const std::string sfx = kKinds[k];
    benchmark::RegisterBenchmark(("Ours/UTF8ToUTF16_" + sfx).c_str(), Ours_ToUtf16, k);
#ifdef QX_BENCH_ICU
    benchmark::RegisterBenchmark(("Peer_icu/UTF8ToUTF16_" + sfx).c_str(), Icu_ToUtf16, k);
#endif
    benchmark::RegisterBenchmark(("Peer_iconv/UTF8ToUTF16_" + sfx).c_str(), Iconv_ToUtf16, k);
    benchmark::RegisterBenchmark(("Ours/UTF16ToUTF8_" + sfx).c_str(), Ours_ToUtf8, k);
#ifdef QX_BENCH_ICU
    benchmark::RegisterBenchmark(("Peer_icu/UTF16ToUTF8_" + sfx).c_str(), Icu_ToUtf8, k);
#endif
    benchmark::RegisterBenchmark(("Peer_iconv/UTF16ToUTF8_" + sfx).c_str(), Iconv_ToUtf8, k);
  }
  return 0;
}

// Its initializer runs before main, so the cases are in the list when BENCHMARK_MAIN starts them.
const int registered = Register();

}  // namespace

BENCHMARK_MAIN();
