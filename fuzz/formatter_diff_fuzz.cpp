// fuzz/formatter_diff_fuzz.cpp — single specifications against glibc.
//
// Input: a flags mask, a width, a precision, a modifier, a conversion, 8
// bytes of value, then the text for %s. A well-formed specification is built
// from them and formatted by the engine and by snprintf (with the modifier
// glibc needs to read the same argument); count and text must agree.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "strings/format_engine.h"
#include "support/fuzz_check.h"

namespace {

struct Out {
  int n;
  std::string text;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
Out Ours(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qx::formatting::Sink sink;
  const int n = qx::formatting::RunEngine(sink, 0x7FFFFFFF, format, args);
  va_end(args);
  return {n, std::string(sink.data(), sink.size())};
}

// Measures first, then formats into a buffer of that size: a %s of any
// length must compare whole, not cut at some fixed buffer's end.
Out Theirs(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
  if (n > 0) vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.resize(strnlen(text.c_str(), text.size()));
  return {n, text};
}
#pragma GCC diagnostic pop

struct Modifier {
  const char* ours;
  const char* glibc_int;  // what glibc needs for the integer consumed
  int width;              // 4 or 8 bytes consumed by an integer conversion
};
const Modifier kModifiers[] = {
    {"", "", 4},      {"h", "h", 4},     {"hh", "hh", 4},   {"I32", "", 4},  {"l", "ll", 8},
    {"ll", "ll", 8},  {"L", "ll", 8},    {"q", "ll", 8},    {"j", "ll", 8},  {"z", "ll", 8},
    {"t", "ll", 8},   {"I64", "ll", 8},
};
const char kConversions[] = "dioxXucseEfgGp";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  const unsigned mask = data[0];
  const unsigned width = data[1] % 48;
  const unsigned precision = data[2] % 48;
  const Modifier& mod = kModifiers[data[3] % (sizeof kModifiers / sizeof kModifiers[0])];
  const char conv = kConversions[data[4] % (sizeof kConversions - 1)];
  uint64_t bits;
  memcpy(&bits, data + 5, 8);
  const std::string text(reinterpret_cast<const char*>(data + 13), size - 13);

  std::string flags;
  if (mask & 1) flags += '-';
  if (mask & 2) flags += '+';
  if (mask & 4) flags += ' ';
  if (mask & 8) flags += '#';
  if (mask & 16) flags += '0';
  std::string head = "%" + flags;
  if (mask & 32) head += std::to_string(width);
  if (mask & 64) head += "." + std::to_string(precision);
  const std::string ours = head + mod.ours + conv;

  Out a{}, b{};
  switch (conv) {
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
      double d;
      memcpy(&d, &bits, sizeof d);
      const std::string theirs = head + conv;
      a = Ours(ours.c_str(), d);
      b = Theirs(theirs.c_str(), d);
      break;
    }
    case 's': {
      const std::string plain = head + 's';
      a = Ours(plain.c_str(), text.c_str());
      b = Theirs(plain.c_str(), text.c_str());
      break;
    }
    case 'p': {
      const std::string plain = head + 'p';
      void* p = reinterpret_cast<void*>(static_cast<uintptr_t>(bits));
      a = Ours(plain.c_str(), p);
      b = Theirs(plain.c_str(), p);
      break;
    }
    case 'c': {
      const std::string theirs = head + 'c';
      const int c = static_cast<int>(bits & 0xFF);
      if (mod.width == 8) {
        if (strcmp(mod.ours, "l") == 0) return 0;  // %lc is a wide character
        a = Ours(ours.c_str(), static_cast<long long>(c));
      } else {
        a = Ours(ours.c_str(), c);
      }
      b = Theirs(theirs.c_str(), c);
      break;
    }
    default: {
      const std::string theirs = head + mod.glibc_int + conv;
      if (mod.width == 8) {
        a = Ours(ours.c_str(), static_cast<long long>(bits));
        b = Theirs(theirs.c_str(), static_cast<long long>(bits));
      } else {
        a = Ours(ours.c_str(), static_cast<int>(static_cast<uint32_t>(bits)));
        b = Theirs(theirs.c_str(), static_cast<int>(static_cast<uint32_t>(bits)));
      }
      break;
    }
  }
  if (a.n != b.n || a.text != b.text) {
    fprintf(stderr, "directive '%s': ours %d '%s', glibc %d '%s'\n", ours.c_str(), a.n, a.text.c_str(), b.n, b.text.c_str());
  }
  QX_FUZZ_CHECK(a.n == b.n);
  QX_FUZZ_CHECK(a.text == b.text);
  return 0;
}
