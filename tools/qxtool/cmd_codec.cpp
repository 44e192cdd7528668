// tools/qxtool/cmd_codec.cpp — `qxtool codec`: Base64, URL and HTML escaping
// from a shell.
#include <qxcommon/codecs.h>
#include <qxcommon/strings.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

// The whole of standard input, without one final line end: `echo x | qxtool
// codec ...` works on "x".
bool ReadInput(std::string& text) {
  char chunk[65536];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, stdin)) > 0) text.append(chunk, n);
  // fread returns 0 both at the end of input and on an error, so only ferror tells a complete text
  // from a broken read.
  if (ferror(stdin)) return false;
  // The line feed goes first so that a carriage return before it becomes the last character:
  // "x\r\n" gives "x". With "x\n\n" one line feed stays.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return true;
}

// Converts the whole of `in` and leaves the result in `out` without a terminating NUL. False means
// that the input is too large or that the library call reported failure; `out` is then not to be
// used.
bool Run(const std::string& codec, bool encode, bool extended, bool bytes, const std::string& in, std::string& out) {
  // The library takes 32-bit sizes. Keeping the input below a quarter of that range means the
  // largest buffer computed below, 3 * n + 2, cannot wrap.
  const unsigned int max = 0xFFFFFFFFu / 4;
  if (in.size() >= max) return false;
  const unsigned int n = static_cast<unsigned int>(in.size());
  if (codec == "base64") {
    // Encoding makes four characters for each started group of three bytes, plus the NUL: 4 bytes
    // give (4 + 2) / 3 * 4 + 1 = 9. Decoded text is never longer than its source, so n + 1 is
    // enough.
    out.assign(encode ? (n + 2) / 3 * 4 + 1 : n + 1, '\0');
    const int rc = encode ? EncodeBase64(in.c_str(), out.data(), static_cast<unsigned>(out.size()))
                          : DecodeBase64(in.c_str(), out.data(), static_cast<unsigned>(out.size()));
    // The buffer has the worst-case size, so it is cut back to the text actually written. For
    // decoding this also ends the result at the first zero byte.
    out.resize(strlen(out.c_str()));
    return rc == 0;
  }
  if (codec == "url") {
    if (encode) {
      // In the worst case every byte becomes three characters, as '/' becomes "%2F"; the rest
      // leaves room for the NUL.
      out.assign(3 * static_cast<size_t>(n) + 2, '\0');
      // Only the bytes variant is given the input's length, so only it can carry NUL bytes
      // through.
      const char* rc = bytes ? EncodeBytesAsString(out.data(), static_cast<unsigned>(out.size()), in.data(), n)
                       : extended ? ExtendedURLizeString(out.data(), in.c_str(), static_cast<unsigned>(out.size()))
                                  : URLizeString(out.data(), in.c_str(), static_cast<unsigned>(out.size()));
      out.resize(strlen(out.c_str()));
      return rc != nullptr;
    }
    // URL decoding works in place on a copy. That fits because an escape shrinks from three
    // characters to one and nothing grows.
    out = in;
    if (bytes) DecodeBytesAsString(out.data());
    else DeURLizeString(out.data());
    out.resize(strlen(out.c_str()));
    return true;
  }
  CCString s(in.c_str());
  if (s.Length() != in.size()) return false;  // no memory for the text
  const int rc = encode ? HTMLizeCCString(s) : DeHTMLizeCCString(s);
  out.assign(s, s.Length());
  // The HTML calls report success as 1, whereas the Base64 calls above use 0.
  return rc == 1;
}

// Options may stand anywhere among the positional arguments. Usage is checked in full before
// standard input is read, so a mistyped command does not wait for input.
int RunCodec(const Command& self, const Args& args) {
  std::string codec, direction, text;
  bool have_text = false, extended = false, bytes = false;
  for (const std::string& a : args) {
    // A longer argument starting with '-' is taken as an option, so a text such as "-5" has to
    // come through standard input. A lone "-" passes as a positional argument.
    if (a == "--extended") extended = true;
    else if (a == "--bytes") bytes = true;
    else if (a.size() > 1 && a[0] == '-' && a != "-") return UsageError(self, "unknown option '" + a + "'");
    else if (codec.empty()) codec = a;
    else if (direction.empty()) direction = a;
    else if (!have_text) { text = a; have_text = true; }
    else return UsageError(self, "unexpected argument '" + a + "'");
  }
  if (codec.empty()) return UsageError(self, "missing the codec: base64, url or html");
  if (codec != "base64" && codec != "url" && codec != "html")
    return UsageError(self, "unknown codec '" + codec + "' (base64, url or html)");
  if (direction != "encode" && direction != "decode")
    return UsageError(self, direction.empty() ? "missing the direction: encode or decode" : "unknown direction '" + direction + "' (encode or decode)");
  if ((extended || bytes) && codec != "url") return UsageError(self, "--extended and --bytes are for the url codec");
  if (extended && bytes) return UsageError(self, "--extended and --bytes exclude each other");
  // The flag, not an empty string, tells that TEXT is missing: an explicit "" is converted as
  // empty text instead of waiting for input.
  if (!have_text || text == "-") {
    text.clear();
    if (!ReadInput(text)) return Failure(self, "cannot read standard input");
  }
  const bool encode = direction == "encode";
  // The other conversions receive C strings and would silently drop everything after a NUL, so
  // such input is refused here.
  if (text.find('\0') != std::string::npos && !(bytes && encode))
    return Failure(self, "the input holds a NUL byte; these codecs work on text (try url --bytes encode)");
  std::string out;
  if (!Run(codec, encode, extended, bytes, text, out)) return Failure(self, "the text could not be converted (too large?)");
  fwrite(out.data(), 1, out.size(), stdout);
  fputc('\n', stdout);
  // Output is buffered, so a write error may not show until the flush.
  return fflush(stdout) == 0 ? kSuccess : Failure(self, "cannot write standard output");
}

const Registration reg{
    {"codec", "Base64, URL and HTML escaping of text", "base64|url|html encode|decode [--extended|--bytes] [TEXT|-]",
     "Encodes or decodes TEXT, or standard input when TEXT is missing or '-' (one\n"
     "final line end of the input is dropped), and writes the result and a line\n"
     "end to standard output.\n\n"
     "  base64   RFC 2045 alphabet with '=' padding, on one line. Decoding reports\n"
     "           nothing: characters outside the alphabet count as 't', and the\n"
     "           result ends at the first decoded zero byte.\n"
     "  url      percent escapes (\"%2F\"); decoding turns '+' into a space and keeps\n"
     "           a '%' without two hexadecimal digits. --extended also escapes ';'\n"
     "           and '='; --bytes escapes every byte outside 0x20-0x7E (NUL\n"
     "           included) and leaves '+' alone when decoding.\n"
     "  html     the entities &lt; &gt; &amp; &quot;; decoding drops any other\n"
     "           entity and keeps an '&' with no ';' after it.\n\n"
     "The codecs work on text: an input holding a NUL byte is refused (exit 1),\n"
     "except for 'url --bytes encode'.",
     &RunCodec}};

}  // namespace
}  // namespace qxtool
