// fuzz/registry_path_fuzz.cpp — the registry store's file names.
//
// The input is split at its first NUL into two key paths. Each name stays
// one plain entry of the store's directory (no '/', never "." or "..",
// only the encoder's characters), decodes back to the case-folded path,
// and two paths that differ after folding get different names.
#include <stdint.h>
#include <string.h>

#include <string>

#include "platform/registry.h"
#include "support/fuzz_check.h"

namespace {

std::string Fold(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

int Hex(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; }

// The name, checked, and decoded; false when the path did not fit.
bool Name(const std::string& path, std::string& name, std::string& decoded) {
  char out[256];
  const size_t n = qx::platform::EncodeKeyPath(path.c_str(), out, sizeof out);
  if (n == 0) {
    QX_FUZZ_CHECK(out[0] == '\0');
    return false;
  }
  name.assign(out, n);
  QX_FUZZ_CHECK(strlen(out) == n && n <= 240);
  QX_FUZZ_CHECK(name.size() >= 4 && name.compare(name.size() - 4, 4, ".key") == 0);
  QX_FUZZ_CHECK(name != "." && name != ".." && name.find('/') == std::string::npos);
  const std::string body = name.substr(0, name.size() - 4);
  decoded.clear();
  for (size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '%') {
      QX_FUZZ_CHECK(i + 2 < body.size());
      const int hi = Hex(body[i + 1]), lo = Hex(body[i + 2]);
      QX_FUZZ_CHECK(hi >= 0 && lo >= 0);
      decoded.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      QX_FUZZ_CHECK((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '.' ||
                    c == '-');
      // A component never starts with a plain '.'.
      QX_FUZZ_CHECK(!(c == '.' && (decoded.empty() || decoded.back() == '\\')));
      decoded.push_back(c);
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  const size_t cut = in.find('\0');
  const std::string a = in.substr(0, cut);
  const std::string b = cut == std::string::npos ? "" : in.substr(cut + 1).c_str();
  std::string na, da, nb, db;
  const bool fa = Name(a, na, da);
  const bool fb = Name(b, nb, db);
  if (fa) QX_FUZZ_CHECK(da == Fold(a));
  if (fb) QX_FUZZ_CHECK(db == Fold(b));
  if (fa && fb) QX_FUZZ_CHECK((na == nb) == (Fold(a) == Fold(b)));
  return 0;
}
