// tools/qxtool/demo_codecs.cpp — the demo step for the text codecs and
// credential scrambling.
#include <qxcommon/codecs.h>
#include <qxcommon/scrambling.h>
#include <qxcommon/strings.h>

#include <string.h>

#include "command.h"

namespace qxtool {
namespace {

// Takes fixed texts through Base64, URL and HTML escaping, then scrambles a demo password and
// reads it back. Success needs the Base64 and password round trips to match, the URL and HTML
// escaping to report success, and the scrambled text to be recognised as a key-cypher string; the
// completed UNC address is only printed.
bool DemoCodecs(DemoContext& ctx) {
  bool ok = true;

  char b64[32], back[32];
  ok = EncodeBase64("qxcommon", b64, sizeof b64) == 0 && DecodeBase64(b64, back, sizeof back) == 0 &&
       strcmp(back, "qxcommon") == 0;
  fprintf(ctx.out, "   \"qxcommon\" in Base64: %s, and back: \"%s\"\n", b64, back);

  char url[64];
  // The call stands before "&& ok" so that it runs even when the Base64 part has failed.
  ok = URLizeString(url, "reports/Q1 & Q2.pdf", sizeof url) != nullptr && ok;
  fprintf(ctx.out, "   a file name escaped for a URL: %s\n", url);
  char address[64];
  AddUrlMethod(address, "  \\\\fileserver\\share", sizeof address);
  fprintf(ctx.out, "   a UNC name completed into a URL: %s\n", address);

  CCString html("<b>\"fish\" & chips</b>");
  // The string is converted in place, and success is 1 here, whereas the Base64 calls return 0.
  ok = HTMLizeCCString(html) == 1 && ok;
  fprintf(ctx.out, "   text made safe for HTML: %s\n", static_cast<const char*>(html));

  // A demo credential, scrambled for a settings file; it is only checked
  // here, never shown in clear.
  char cypher[128];
  MakeKeyCypherStr("demo-password", cypher, sizeof cypher);
  char plain[64];
  GetPasswordFromKeyCypherStr(cypher, plain, sizeof plain);
  const bool same = strcmp(plain, "demo-password") == 0;
  // The comparison must come first, as this wipes the text. Unlike a plain memset, explicit_bzero
  // is not optimised away when the buffer is not read again.
  explicit_bzero(plain, sizeof plain);
  fprintf(ctx.out, "   a password as a key-cypher string: %s (reads back: %s)\n", cypher,
          same ? "yes" : "NO");
  fprintf(ctx.out, "   (scrambling hides credentials from casual reading; it is not encryption)\n");
  return ok && same && StrIsKeyCypher(cypher) == 1;
}

const DemoRegistration reg{{16, "Text codecs and credential scrambling", &DemoCodecs}};

}  // namespace
}  // namespace qxtool
