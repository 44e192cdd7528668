// bench/codecs_escape_bench.cpp — Base64 and URL escaping.
//
// Base64 of 16 KiB to 32 MiB of text against a plain table loop written the
// way coreutils' base64 does it, and against memcpy of the same bytes (the
// bandwidth ceiling). URL escaping against a loop in the manner of
// curl_easy_escape: copy the unreserved characters, escape everything else.
// Both sides produce the same output (checked once before timing) except for
// URL escaping, whose escape sets differ slightly and are only comparable in
// cost.
#include <benchmark/benchmark.h>
#include <qxcommon/codecs.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <random>
#include <string>

namespace {

constexpr size_t kMiB = 1u << 20;

std::string Text(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(byte(rng));
  return s;
}

// --- Peer: the reference table loops ----------------------------------------------

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void RefEncode(const unsigned char* in, size_t n, char* out) {
  while (n >= 3) {
    *out++ = kB64[in[0] >> 2];
    *out++ = kB64[((in[0] << 4) | (in[1] >> 4)) & 0x3F];
    *out++ = kB64[((in[1] << 2) | (in[2] >> 6)) & 0x3F];
    *out++ = kB64[in[2] & 0x3F];
    in += 3;
    n -= 3;
  }
  if (n > 0) {
    *out++ = kB64[in[0] >> 2];
    *out++ = kB64[((in[0] << 4) | (n == 2 ? in[1] >> 4 : 0)) & 0x3F];
    *out++ = n == 2 ? kB64[(in[1] << 2) & 0x3F] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

struct RefTable {
  signed char v[256];
  RefTable() {
    memset(v, -1, sizeof v);
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kB64[i])] = static_cast<signed char>(i);
  }
};
const RefTable kRef;

// Decodes well-formed padded input; stops at the first character it does not know.
size_t RefDecode(const char* in, size_t n, char* out) {
  char* o = out;
  for (size_t i = 0; i + 4 <= n; i += 4) {
    const int a = kRef.v[static_cast<unsigned char>(in[i])], b = kRef.v[static_cast<unsigned char>(in[i + 1])];
    if (a < 0 || b < 0) break;
    *o++ = static_cast<char>(a << 2 | b >> 4);
    const int c = kRef.v[static_cast<unsigned char>(in[i + 2])];
    if (c < 0) break;
    *o++ = static_cast<char>(b << 4 | c >> 2);
    const int d = kRef.v[static_cast<unsigned char>(in[i + 3])];
    if (d < 0) break;
    *o++ = static_cast<char>(c << 6 | d);
  }
  *o = '\0';
  return static_cast<size_t>(o - out);
}

// In the manner of curl_easy_escape: unreserved characters stay, the rest
// becomes "%XX", into a buffer sized for the worst case.
size_t CurlLikeEscape(const char* in, size_t n, char* out) {
  static const char hex[] = "0123456789ABCDEF";
  char* o = out;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      *o++ = static_cast<char>(c);
    } else {
      *o++ = '%';
      *o++ = hex[c >> 4];
      *o++ = hex[c & 15];
    }
  }
  *o = '\0';
  return static_cast<size_t>(o - out);
}

// --- Base64 -------------------------------------------------------------------------
//
// Every case counts the bytes of its input: the text for encoding, the
// Base64 for decoding, and memcpy copies that same input. A ratio of 2.0
// against memcpy is therefore 50% of its bandwidth. The sizes go from one
// that stays in the first-level cache to one that only main memory holds.

struct Base64Data {
  std::string text;
  std::string encoded;
  explicit Base64Data(size_t n) : text(Text(n, 1)) {
    encoded.assign((n + 2) / 3 * 4 + 1, '\0');
    RefEncode(reinterpret_cast<const unsigned char*>(text.data()), text.size(), encoded.data());
    encoded.resize(strlen(encoded.c_str()));
    std::string ours(encoded.size() + 1, '\0');
    if (EncodeBase64(text.c_str(), ours.data(), static_cast<unsigned>(ours.size())) != 0 ||
        encoded != ours.c_str()) {
      fprintf(stderr, "codecs_escape_bench: the encoders disagree\n");
      abort();
    }
    std::string back(n + 1, '\0');
    if (DecodeBase64(encoded.c_str(), back.data(), static_cast<unsigned>(back.size())) != 0 || text != back.c_str()) {
      fprintf(stderr, "codecs_escape_bench: the decoder disagrees\n");
      abort();
    }
  }
};

const Base64Data& B64(size_t n) {
  static std::map<size_t, Base64Data> data;
  auto it = data.find(n);
  if (it == data.end()) it = data.emplace(n, Base64Data(n)).first;
  return it->second;
}

void Ours_Encode(benchmark::State& st, size_t n) {
  const auto& d = B64(n);
  std::string out(d.encoded.size() + 1, '\0');
  for (auto _ : st) {
    benchmark::DoNotOptimize(EncodeBase64(d.text.c_str(), out.data(), static_cast<unsigned>(out.size())));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(d.text.size()));
}
void Peer_table_Encode(benchmark::State& st, size_t n) {
  const auto& d = B64(n);
  std::string out(d.encoded.size() + 1, '\0');
  for (auto _ : st) {
    // The text length is part of the job: our encoder takes NUL-terminated text.
    RefEncode(reinterpret_cast<const unsigned char*>(d.text.c_str()), strlen(d.text.c_str()), out.data());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(d.text.size()));
}
void Peer_memcpy_Encode(benchmark::State& st, size_t n) {
  const auto& d = B64(n);
  std::string out(d.encoded.size() + 1, '\0');
  for (auto _ : st) {
    memcpy(out.data(), d.text.data(), d.text.size());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(d.text.size()));
}

void Ours_Decode(benchmark::State& st, size_t n) {
  const auto& d = B64(n);
  std::string out(d.text.size() + 1, '\0');
  for (auto _ : st) {
    benchmark::DoNotOptimize(DecodeBase64(d.encoded.c_str(), out.data(), static_cast<unsigned>(out.size())));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(d.encoded.size()));
}
void Peer_table_Decode(benchmark::State& st, size_t n) {
  const auto& d = B64(n);
  std::string out(d.text.size() + 1, '\0');
  for (auto _ : st) {
    benchmark::DoNotOptimize(RefDecode(d.encoded.c_str(), strlen(d.encoded.c_str()), out.data()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(d.encoded.size()));
}
void Peer_memcpy_Decode(benchmark::State& st, size_t n) {
  const auto& d = B64(n);
  std::string out(d.encoded.size() + 1, '\0');
  for (auto _ : st) {
    memcpy(out.data(), d.encoded.data(), d.encoded.size());
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<int64_t>(d.encoded.size()));
}

// 16 KiB of text and its Base64 stay in the first-level data cache, 128 KiB
// in the second level, 1 MiB in the third; 32 MiB is twice the third level.
struct Base64Size {
  size_t bytes;
  const char* name;
};
constexpr Base64Size kBase64Sizes[] = {{16 << 10, "16KiB"}, {128 << 10, "128KiB"}, {kMiB, "1MiB"}, {32 * kMiB, "32MiB"}};

void RegisterBase64() {
  for (const Base64Size& z : kBase64Sizes) {
    const auto add = [&](const char* side, const char* op, void (*fn)(benchmark::State&, size_t)) {
      benchmark::RegisterBenchmark((std::string(side) + "/base64_" + op + "_" + z.name).c_str(), fn, z.bytes);
    };
    add("Ours", "encode", Ours_Encode);
    add("Peer_table", "encode", Peer_table_Encode);
    add("Peer_memcpy", "encode", Peer_memcpy_Encode);
    add("Ours", "decode", Ours_Decode);
    add("Peer_table", "decode", Peer_table_Decode);
    add("Peer_memcpy", "decode", Peer_memcpy_Decode);
  }
}

// --- URL escaping -------------------------------------------------------------------

// A path-and-query text with a few escapes, and text that is mostly escapes.
std::string UrlText(bool heavy) {
  std::string s;
  const char* part = heavy ? "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC/<x>" : "reports/2026/quarterly-summary_v2.pdf?lang=en&x=1 ";
  while (s.size() < 64 * 1024) s += part;
  return s;
}

void Ours_Url(benchmark::State& st, bool heavy) {
  const std::string text = UrlText(heavy);
  std::string out(3 * text.size() + 2, '\0');
  for (auto _ : st) {
    benchmark::DoNotOptimize(URLizeString(out.data(), text.c_str(), static_cast<unsigned>(out.size())));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * static_cast<int64_t>(text.size())));
}
void Peer_Url(benchmark::State& st, bool heavy) {
  const std::string text = UrlText(heavy);
  std::string out(3 * text.size() + 2, '\0');
  for (auto _ : st) {
    benchmark::DoNotOptimize(CurlLikeEscape(text.c_str(), strlen(text.c_str()), out.data()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * static_cast<int64_t>(text.size())));
}

BENCHMARK_CAPTURE(Ours_Url, light, false)->Name("Ours/url_escape_path_64KiB");
BENCHMARK_CAPTURE(Peer_Url, light, false)->Name("Peer_curl/url_escape_path_64KiB");
BENCHMARK_CAPTURE(Ours_Url, heavy, true)->Name("Ours/url_escape_utf8_64KiB");
BENCHMARK_CAPTURE(Peer_Url, heavy, true)->Name("Peer_curl/url_escape_utf8_64KiB");

}  // namespace

int main(int argc, char** argv) {
  RegisterBase64();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
