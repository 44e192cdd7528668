// bench/codecs_bench.cpp — wcmatchstrings against fnmatch(3).
//
// Each case matches one pattern against a set of names; both sides see the
// same pattern and names and must give the same answers (checked once before
// timing). The patterns avoid '[' and '\\', which only fnmatch treats
// specially, and quotes, which only we do.
#include <benchmark/benchmark.h>
#include <fnmatch.h>
#include <qxcommon/codecs.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::string pattern;
  std::vector<std::string> names;
  bool caseSensitive;
};

std::vector<Case> Cases() {
  const std::vector<std::string> files = {
      "readme.txt", "README.TXT", "main.cpp", "Makefile", "notes.txt.bak", "a.txt",
      "file01.dat", "file2.dat", "very_long_file_name_with_many_parts.tar.gz", "x"};
  std::string run_a(1000, 'a');
  std::string mixed;
  for (int i = 0; i < 200; ++i) mixed += "abcd"[i % 4];
  return {
      {"literal", "Makefile", files, true},
      {"suffix", "*.txt", files, true},
      {"suffix_nocase", "*.TXT", files, false},
      {"question", "file??.dat", files, true},
      {"two_stars", "*file*.dat", files, true},
      {"four_stars", "*a*e*_*z", files, true},
      {"stars_long_miss", "*a*a*a*a*a*a*b", {run_a}, true},
      {"stars_long_hit", "*a*a*a*a*a*a*b", {run_a + "b"}, true},
      {"stars_mixed", "*a*b*c*d*a*b*c*d*x", {mixed}, true},
  };
}

// Patterns that make a backtracking matcher retry one text position after
// another, each against a string of 1 KiB to 64 KiB: time that grows with
// the text length alone shows as a constant time per KiB down each group.
std::vector<Case> AdversarialCases() {
  std::string many_stars;
  for (int i = 0; i < 39; ++i) many_stars += "*a";
  many_stars += "*b";  // 80 characters, the longest pattern there is
  const struct {
    const char* name;
    std::string pattern;
    char last;  // the text is "a" repeated, then this (0: nothing)
  } shapes[] = {
      {"stars_near_miss", "*a*a*a*a*a*a*b", 0},
      {"stars_near_hit", "*a*a*a*a*a*a*b", 'b'},
      {"many_stars_miss", many_stars, 0},
      {"tail_near_miss", "*" + std::string(30, 'a') + "b", 0},     // 30 a's match, then the b fails
      {"middle_near_miss", "*" + std::string(30, 'a') + "b*", 0},  // the same search with nothing after it
      {"question_near_miss", "*?a?a?a?a?a?a?a?a?a?a?b", 0},
  };
  static const char* const kSizes[] = {"1KiB", "4KiB", "16KiB", "64KiB"};
  std::vector<Case> out;
  static std::vector<std::string> names;  // keeps the case names alive
  for (const auto& shape : shapes) {
    for (int k = 0; k < 4; ++k) {
      std::string text(size_t{1024} << (2 * k), 'a');
      if (shape.last != 0) text.back() = shape.last;
      names.push_back(std::string("adversarial_") + shape.name + "_" + kSizes[k]);
      out.push_back({nullptr, shape.pattern, {text}, true});
    }
  }
  for (size_t i = 0; i < out.size(); ++i) out[i].name = names[i].c_str();
  return out;
}

int Ours(const Case& c, const std::string& s) {
  return wcmatchstrings(c.pattern.c_str(), s.c_str(), c.caseSensitive ? 1 : 0);
}

int Peer(const Case& c, const std::string& s) {
  return fnmatch(c.pattern.c_str(), s.c_str(), c.caseSensitive ? 0 : FNM_CASEFOLD) == 0 ? 1 : 0;
}

template <int (*Match)(const Case&, const std::string&)>
void Run(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    int hits = 0;
    for (const std::string& s : c.names) hits += Match(c, s);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.names.size()));
}

}  // namespace

int main(int argc, char** argv) {
  static std::vector<Case> cases = Cases();
  for (Case& c : AdversarialCases()) cases.push_back(std::move(c));
  for (const Case& c : cases) {
    for (const std::string& s : c.names) {
      if (Ours(c, s) != Peer(c, s)) {
        fprintf(stderr, "codecs_bench: %s: the matchers disagree on '%s'\n", c.name, s.c_str());
        return 1;
      }
    }
    benchmark::RegisterBenchmark((std::string("Ours/") + c.name).c_str(), Run<Ours>, c);
    benchmark::RegisterBenchmark((std::string("Peer/") + c.name).c_str(), Run<Peer>, c);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
