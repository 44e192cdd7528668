// fuzz/ccstring_fuzz.cpp — CCString against a std::string model.
//
// The input is a program: each step is an operation byte and its arguments,
// run on one CCString and on the model. Sources are fresh text from the
// input (handed over in exact-size buffers, NUL-free for the counted forms)
// or pointers into the string's own buffer. After every step the
// representation must be sound (terminator at the length, capacity 0 or a
// power of two from 16, length below capacity) and the text must equal the
// model's.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <qxcommon/strings.h>

#include "support/fuzz_check.h"

namespace {

// Deriving from CCString opens its protected buffer, length and capacity to Check. The using line
// is needed because the implicit assignment of Probe would hide the base's, and s = r assigns a
// plain CCString.
class Probe : public CCString {
 public:
  using CCString::operator=;
  void Check(const std::string& model) const {
    if (capacity == 0) {
      QX_FUZZ_CHECK(length == 0 && buffer[0] == '\0');
    } else {
      // A power of two shares no bit with its predecessor: 16 & 15 is 0, while 24 & 23 is 16 and
      // fails.
      QX_FUZZ_CHECK(capacity >= 16 && (capacity & (capacity - 1)) == 0);
      QX_FUZZ_CHECK(length < capacity);
      QX_FUZZ_CHECK(buffer[length] == '\0');
    }
    QX_FUZZ_CHECK(length == model.size());
    QX_FUZZ_CHECK(memcmp(buffer, model.data(), length) == 0);
  }
};

// Hands out the input front to back. Past the end Byte gives 0 and Bytes an empty run, so a
// program cut off in mid-step still finishes that step.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool done() const { return i_ >= n_; }
  uint8_t Byte() { return i_ < n_ ? p_[i_++] : 0; }
  // A short run of input bytes (may hold NULs).
  std::string Bytes() {
    size_t k = Byte() % 24;
    // i_ never passes n_, so the subtraction cannot wrap.
    if (k > n_ - i_) k = n_ - i_;
    std::string s(reinterpret_cast<const char*>(p_ + i_), k);
    i_ += k;
    return s;
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t i_ = 0;
};

// strchr also finds the terminator of its set, so NUL has to be ruled out first.
bool IsWhite(char c) { return c != 0 && strchr("\t\n\v\f\r ", c) != nullptr; }

std::string CText(const std::string& s) { return std::string(s.c_str()); }  // up to the first NUL

// Tested before an append, not after it, so one last append may still carry the text over this
// size. It stops repeated self-appends from doubling the text without end.
constexpr size_t kMaxModel = 1 << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Reader in(data, size);
  Probe s;
  std::string m;
  while (!in.done()) {
    // The low four bits pick the operation and the top bit the source: 0x82 appends part of the
    // string to itself.
    const uint8_t op = in.Byte();
    // Where the source comes from: fresh text, or the string's own buffer.
    const bool own = (op & 0x80) != 0 && s.GetPointer() != nullptr;
    // The offset may equal the length; the source is then the terminator, an empty text.
    const size_t offset = own ? in.Byte() % (m.size() + 1) : 0;
    std::string fresh = own ? std::string() : in.Bytes();
    // A heap block that ends right after the terminator lets a memory checker notice a read one
    // byte too far.
    std::unique_ptr<char[]> exact(new char[fresh.size() + 1]);
    memcpy(exact.get(), fresh.data(), fresh.size());
    exact[fresh.size()] = '\0';
    const char* src = own ? s.GetPointer() + offset : exact.get();
    // Taken as a copy before the operation runs, because an operation on its own buffer may
    // overwrite or move the text src points to.
    const std::string src_text = own ? m.substr(offset) : CText(fresh);
    const bool room = m.size() < kMaxModel;
    switch (op % 16) {
      case 0:
        QX_FUZZ_CHECK(s.Copy(src) == 0);
        m = src_text;
        break;
      case 1: {
        // Counted forms read exactly n bytes of a NUL-free array.
        const unsigned n = in.Byte();
        if (!own) {
          std::unique_ptr<char[]> raw(new char[fresh.size() + 1]);
          memcpy(raw.get(), fresh.data(), fresh.size());
          // No terminator is written to raw, so the count must stay within the bytes copied. The
          // text still ends at an embedded NUL: for a, b, NUL, c and n = 9, k is 4 and the model
          // becomes "ab".
          const unsigned k = n < fresh.size() ? n : static_cast<unsigned>(fresh.size());
          QX_FUZZ_CHECK(s.NCopy(raw.get(), k) == 0);
          m = CText(fresh.substr(0, k));
        } else {
          QX_FUZZ_CHECK(s.NCopy(src, n) == 0);
          m = src_text.substr(0, n);
        }
        break;
      }
      case 2:
        if (!room) break;
        QX_FUZZ_CHECK(s.Concat(src) == 0);
        m += src_text;
        break;
      case 3: {
        if (!room) break;
        const unsigned n = in.Byte();
        QX_FUZZ_CHECK(s.NConcat(src, n) == 0);
        m += src_text.substr(0, n);
        break;
      }
      case 4: {
        const char c = static_cast<char>(in.Byte());
        // Aims from 20 below the length to 19 above it. With length 5 and a byte of 3 the sum
        // wraps to 4294967284, which is above 25, so the next line uses index 0.
        const unsigned i = static_cast<unsigned>(m.size()) + in.Byte() % 40 - 20;
        const unsigned at = i > m.size() + 20 ? 0 : i;  // wrapped below 0
        QX_FUZZ_CHECK(s.SetCharAt(c, at) == 0);
        // Inside the text a NUL cuts it there; at the length a character is appended; further out
        // the call still returns 0 and changes nothing.
        if (at < m.size()) {
          if (c == '\0') m.resize(at); else m[at] = c;
        } else if (at == m.size() && c != '\0') {
          m += c;
        }
        break;
      }
      case 5: {
        const unsigned a = in.Byte(), b = in.Byte();
        const unsigned kind = b % 3;
        // b serves twice: b = 8 gives kind 2 and a Mid count of 2. Too large a count is treated
        // differently by the two ends: on "abc", Left(5) is the whole text but Right(5) is empty.
        CCString r = kind == 0 ? s.Left(a) : kind == 1 ? s.Right(a) : s.Mid(a, b / 3u);
        std::string want;
        if (kind == 0) want = m.substr(0, a);
        else if (kind == 1) want = a <= m.size() ? m.substr(m.size() - a) : std::string();
        else want = a < m.size() ? m.substr(a, b / 3u) : std::string();
        QX_FUZZ_CHECK(r.Length() == want.size() && memcmp(static_cast<const char*>(r), want.data(), want.size()) == 0);
        s = r;
        m = want;
        break;
      }
      case 6: {
        // A null pointer is a state apart from an empty text, and here the two trims answer it
        // differently.
        if (s.GetPointer() == nullptr) {
          QX_FUZZ_CHECK(s.TrimLeft() == -1);
          QX_FUZZ_CHECK(s.TrimRight() == 0);
          break;
        }
        QX_FUZZ_CHECK(s.TrimLeft() == 0 && s.TrimRight() == 0);
        size_t a = 0;
        while (a < m.size() && IsWhite(m[a])) ++a;
        size_t b = m.size();
        while (b > a && IsWhite(m[b - 1])) --b;
        m = m.substr(a, b - a);
        break;
      }
      case 7: {
        // About one time in three the replacement is NUL, which ends the text at the first match:
        // "abcb" with set "b" becomes "a".
        const char c = static_cast<char>(in.Byte() % 3 == 0 ? 0 : 'a' + in.Byte() % 26);
        const std::string set = CText(fresh);
        QX_FUZZ_CHECK(s.ReplaceChars(own ? nullptr : set.c_str(), c) == 0);
        if (own || set.empty()) break;
        for (size_t i = 0; i < m.size(); ++i) {
          if (set.find(m[i]) == std::string::npos) continue;
          if (c == '\0') {
            m.resize(i);
            break;
          }
          m[i] = c;
        }
        break;
      }
      case 8:
        QX_FUZZ_CHECK(s.RemoveFirstChar() == (m.empty() ? -1 : 0));
        if (!m.empty()) m.erase(0, 1);
        break;
      case 9:
        // The result depends on the pointer, not the length: an empty text that has a buffer
        // reverses with 0.
        QX_FUZZ_CHECK(s.Reverse() == (s.GetPointer() == nullptr ? -1 : 0));
        m = std::string(m.rbegin(), m.rend());
        break;
      case 10: {
        // Tokenize a copy, so the NULs strtok writes stay out of the model.
        const std::string delims = own ? std::string(" ,") : CText(fresh);
        Probe t;
        QX_FUZZ_CHECK(t.Copy(s) == 0);
        char* ctx = nullptr;
        // The expected tokens skip runs of delimiters, so ",a,,b" gives "a" and "b" with no empty
        // token between. An empty delimiter set gives the whole text as one token.
        std::vector<std::string> want;
        size_t i = 0;
        while (i < m.size()) {
          while (i < m.size() && delims.find(m[i]) != std::string::npos) ++i;
          if (i >= m.size()) break;
          size_t j = i;
          while (j < m.size() && delims.find(m[j]) == std::string::npos) ++j;
          want.push_back(m.substr(i, j - i));
          i = j;
        }
        CCString tok = t.FindToken(delims.c_str(), &ctx);
        // Holds no text, so each call on it resumes from ctx; t must stay alive and unchanged
        // until the scan ends.
        CCString cont;
        for (const std::string& w : want) {
          QX_FUZZ_CHECK(w == static_cast<const char*>(tok));
          tok = cont.FindToken(delims.c_str(), &ctx);
        }
        QX_FUZZ_CHECK(tok.Length() == 0);
        break;
      }
      case 11: {
        const char c = static_cast<char>(in.Byte());
        const size_t f = m.find(c);
        // Searching for NUL is asymmetric: forwards it is never found, backwards it is found at
        // the length.
        QX_FUZZ_CHECK(s.FindChar(c) == (c == 0 || f == std::string::npos ? -1 : static_cast<long>(f)));
        const size_t r = c == 0 ? m.size() : m.rfind(c);
        QX_FUZZ_CHECK(s.RevFindChar(c) == (r == std::string::npos ? -1 : static_cast<long>(r)));
        if (!own) {
          const std::string needle = CText(fresh);
          const size_t p = m.find(needle);
          long want = p == std::string::npos ? -1 : static_cast<long>(p);
          // std::string finds an empty needle at 0 even in an empty text, where CCString answers
          // -1.
          if (needle.empty()) want = m.empty() ? -1 : 0;
          QX_FUZZ_CHECK(s.FindSubString(needle.c_str()) == want);
          const int cmp = s.Compare(needle.c_str());
          const int mc = m.compare(needle);
          // Only the signs are compared, since the size of a comparison result carries no meaning.
          QX_FUZZ_CHECK((cmp < 0) == (mc < 0) && (cmp == 0) == (mc == 0));
        }
        break;
      }
      case 12: {
        if (s.GetPointer() == nullptr) break;
        const bool upper = in.Byte() & 1;
        QX_FUZZ_CHECK((upper ? s.ToUpper() : s.ToLower()) == 0);
        for (char& ch : m) {
          // Only ASCII letters change; bytes above 127 must come through untouched.
          if (upper && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
          if (!upper && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
        }
        break;
      }
      case 13:
        // Copying null drops the text and leaves the pointer null, which lets later steps reach
        // the null branches above.
        QX_FUZZ_CHECK(s.Copy(nullptr) == 0);
        QX_FUZZ_CHECK(s.GetPointer() == nullptr);
        m.clear();
        break;
      case 14: {
        CCString copy(s);
        // A copy has a buffer even when its source had none, whereas a moved-from string is left
        // with a null pointer.
        QX_FUZZ_CHECK(copy.GetPointer() != nullptr && copy.Compare(m.c_str()) == 0);
        CCString moved(static_cast<CCString&&>(copy));
        QX_FUZZ_CHECK(copy.GetPointer() == nullptr && moved.Length() == m.size());
        break;
      }
      default: {
        const long v = static_cast<int32_t>(in.Byte() << 24 | in.Byte() << 16 | in.Byte() << 8 | in.Byte());
        // Bases run from 2 to 36, the range that digits and letters can write.
        const unsigned base = 2 + in.Byte() % 35;
        QX_FUZZ_CHECK(s.LongToString(v, base) == 0);
        QX_FUZZ_CHECK(s.ToLong(static_cast<int>(base)) == v);
        // The round trip through ToLong is the test here, so the model simply takes over the text
        // written.
        m = static_cast<const char*>(s);
        break;
      }
    }
    // The breaks above leave only the switch, so skipped steps are checked too.
    s.Check(m);
  }
  return 0;
}
