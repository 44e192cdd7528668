// fuzz/stringlist_fuzz.cpp — the delimited-text splits of
// CCDelimitedStringList, checked against a straightforward model.
//
// Input: a mode byte, then
//   mode 0  one delimiter: a length byte (0-7), the delimiter, the text
//   mode 1  a delimiter list: a count byte (0-4), each delimiter as a length
//           byte and its bytes, then the text
//   mode 2  NUL-separated text: the rest of the input, to which the harness
//           appends two NULs in a block of exactly that size
// Text and delimiters end at their first NUL, as C strings do. For a single
// non-empty delimiter, joining the pieces with it gives the text back, and
// there is one piece more than leftmost non-overlapping occurrences.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <qxcommon/containers.h>

#include "support/fuzz_check.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string Take(size_t k) {
    k = k < n ? k : n;
    std::string s(reinterpret_cast<const char*>(p), k);
    p += k;
    n -= k;
    return s.substr(0, strlen(s.c_str()));  // as a C string
  }
};

// The split, written the plain way: at each position try every delimiter
// once, in order, each at the position the previous match left.
std::vector<std::string> Model(const std::string& text, const std::vector<std::string>& delims) {
  std::vector<std::string> out;
  size_t start = 0, cursor = 0;
  while (cursor < text.size()) {
    bool matched = false;
    for (const std::string& d : delims) {
      if (d.empty() || cursor + d.size() > text.size() || text.compare(cursor, d.size(), d) != 0) continue;
      out.push_back(text.substr(start, cursor - start));
      cursor += d.size();
      start = cursor;
      matched = true;
    }
    if (!matched) ++cursor;
  }
  out.push_back(text.substr(start));
  return out;
}

std::vector<std::string> Elements(const CCStringList& l) {
  std::vector<std::string> v;
  for (int i = 0; i < l.Size(); ++i) v.emplace_back(l.Get(i));
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Reader in{data, size};
  const uint8_t mode = in.Byte() % 3;
  CCDelimitedStringList l;
  if (mode == 2) {
    const size_t n = in.n;
    char* block = static_cast<char*>(malloc(n + 2));
    QX_FUZZ_CHECK(block != nullptr);
    memcpy(block, in.p, n);
    block[n] = block[n + 1] = '\0';
    QX_FUZZ_CHECK(l.AddNULDelim(block) == CBR_SUCCESS);
    std::vector<std::string> expected;
    for (size_t at = 0;;) {
      const std::string piece(block + at);
      expected.push_back(piece);
      at += piece.size() + 1;
      if (block[at] == '\0') break;
    }
    free(block);
    QX_FUZZ_CHECK(Elements(l) == expected);
    return 0;
  }
  std::vector<std::string> delims;
  if (mode == 0) {
    delims.push_back(in.Take(in.Byte() % 8));
  } else {
    const int count = in.Byte() % 5;
    for (int i = 0; i < count; ++i) delims.push_back(in.Take(in.Byte() % 8));
  }
  const std::string text = in.Take(in.n);
  CBaseResult r;
  if (mode == 0) {
    r = l.Add(text.c_str(), delims[0].c_str());
  } else {
    CCStringList d;
    for (const std::string& s : delims) QX_FUZZ_CHECK(d.AddTail(s.c_str()) == CBR_SUCCESS);
    r = l.Add(text.c_str(), d);
  }
  QX_FUZZ_CHECK(r == CBR_SUCCESS);
  const std::vector<std::string> pieces = Elements(l);
  QX_FUZZ_CHECK(pieces == Model(text, delims));
  if (mode == 0 && !delims[0].empty()) {
    const std::string& d = delims[0];
    size_t occurrences = 0;
    for (size_t at = text.find(d); at != std::string::npos; at = text.find(d, at + d.size())) ++occurrences;
    QX_FUZZ_CHECK(pieces.size() == occurrences + 1);
    const char* joined = l.GetDelimitedList(d.c_str());
    QX_FUZZ_CHECK(joined != nullptr && text == joined);
  }
  return 0;
}
