// fuzz/tokenizer_fuzz.cpp — the tokenizer against a strtok model written here.
//
// Input: the text up to the first 0x00 byte, then delimiter sets separated
// by 0x01 bytes; each set is used for one call (the first with the
// constructor, later ones through GetNextToken(token, set)); a set of the
// single byte 0x02 means "keep the current set". The tokens must match the
// model's exactly, and a result of 0 must come with an empty token.
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <qxcommon/strings.h>

#include "support/fuzz_check.h"

namespace {

// strtok's rules over a std::string: skip delimiters, take up to the next.
struct Model {
  std::string text;
  size_t pos = 0;
  bool done = false;
  std::string Next(const std::string& delims) {
    if (done) return "";
    auto is_delim = [&](char c) { return delims.find(c) != std::string::npos; };
    while (pos < text.size() && is_delim(text[pos])) ++pos;
    if (pos >= text.size()) {
      done = true;
      return "";
    }
    const size_t start = pos;
    while (pos < text.size() && !is_delim(text[pos])) ++pos;
    std::string token = text.substr(start, pos - start);
    if (pos < text.size()) ++pos;  // the delimiter that ended the token is consumed
    return token;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  const char* zero = static_cast<const char*>(memchr(p, 0, size));
  const std::string text(p, zero == nullptr ? end : zero);
  std::vector<std::string> sets;
  if (zero != nullptr) {
    const char* q = zero + 1;
    while (q <= end) {
      const char* sep = static_cast<const char*>(memchr(q, 1, static_cast<size_t>(end - q)));
      const char* stop = sep == nullptr ? end : sep;
      sets.emplace_back(q, stop);
      if (sep == nullptr) break;
      q = sep + 1;
    }
  }
  if (sets.empty()) sets.emplace_back("");
  Model model;
  model.text = text;
  std::string current = sets[0];
  CCStringTokenizer t(text.c_str(), current.c_str());
  CCString token;
  for (size_t i = 0; i < sets.size() + 2; ++i) {
    int r;
    if (i == 0 || i >= sets.size() || sets[i] == "\x02") {
      r = t.GetNextToken(token);
    } else {
      current = sets[i];
      r = t.GetNextToken(token, current.c_str());
    }
    // The tokenizer sees each set up to its first NUL.
    const std::string expect = model.Next(std::string(current.c_str()));
    QX_FUZZ_CHECK(expect == static_cast<const char*>(token));
    QX_FUZZ_CHECK(r == (expect.empty() ? 0 : 1));
  }
  return 0;
}
