// tools/qxtool/demo_strings2.cpp — the demo step for wide strings, views,
// tokens, archives and the dump context.
#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include <string>

#include "command.h"

namespace qxtool {
namespace {

// Sends the dump context's pieces to the demo's output.
class ConsoleDump : public DDumpContext {
 public:
  explicit ConsoleDump(FILE* out) : out_(out) {}

 protected:
  // The base class passes its finished text through here, both for the hex dump and for the <<
  // output. Every CR is dropped, not only one that precedes an LF.
  void OutputString(const char* text) override {
    // The pieces end lines in CR LF; the console wants LF.
    for (const char* p = text; *p != '\0'; ++p)
      if (*p != '\r') fputc(*p, out_);
  }

 private:
  // Borrowed from the caller and not closed here.
  FILE* out_;
};

// Shows wide strings, views and tokens, then stores four values in an archive file and loads them
// again through the same open file. The step succeeds only if the loaded values equal the stored
// ones.
bool DemoStrings2(DemoContext& ctx) {
  bool ok = true;
  // The literal is split before the 5 because a hex escape takes every hex digit that follows;
  // joined, \xAC5 would be read as one escape.
  CWString wide("caf\xC3\xA9 \xE2\x82\xAC" "5");
  fprintf(ctx.out, "   'caf\\u00e9 \\u20ac5' as a wide string: %u units:", wide.Length());
  for (unsigned i = 0; i < wide.Length(); ++i) fprintf(ctx.out, " %04X", wide.GetCharAt(i));
  fprintf(ctx.out, "; back as UTF-8: '%s'\n", static_cast<const char*>(CCString(wide)));

  const char* line = "key = value ; comment";
  CCStringConstPtr view(line);
  CCStringConstPtr tail = view.ScanForSet(";");
  // The semicolon is at offset 12. Subtracting the pointers is meaningful only because both views
  // point into the same text.
  fprintf(ctx.out, "   a view of '%s' copies nothing; its tail from ';' starts %ld bytes in\n", line,
          static_cast<long>(tail.GetPointer() - view.GetPointer()));

  CCStringTokenizer tokens("alpha,,beta gamma", ",");
  CCString token;
  fprintf(ctx.out, "   tokens of 'alpha,,beta gamma':");
  // The first call names no delimiters and uses the comma given to the constructor; the later
  // calls pass a set of their own.
  ok &= tokens.GetNextToken(token) == 1;
  fprintf(ctx.out, " [%s]", static_cast<const char*>(token));
  while (tokens.GetNextToken(token, ", ") == 1) fprintf(ctx.out, " [%s]", static_cast<const char*>(token));
  fprintf(ctx.out, "\n");

  const std::string path = ctx.dir + "/demo.arc";
  // The mode creates or empties the file and allows reading as well as writing, which the
  // read-back below needs.
  DFile file;
  ok &= file.Open(path.c_str(), "w+b") == 1;
  DArchive out(&file, DArchive::Store, 0);
  long count = -5;
  double ratio = 0.75;
  CCStringSerialize name("archive");
  CWStringSerialize wname(wide);
  // The loading code must read these in the same order: long, double, narrow string, wide string.
  ok &= out.Serialize(count) && out.Serialize(ratio) && name.Serialize(out) && wname.Serialize(out);
  // This is 2 to the 32nd power, one more than the largest unsigned 32-bit value, and needs a
  // 64-bit long.
  long too_big = 0x100000000L;
  fprintf(ctx.out, "   a long beyond 32 bits is refused by the archive: %d\n", out.Serialize(too_big));
  // Writing left the position at the end of the data, so it is moved back before the dump, and
  // again before loading because the dump's read advances it.
  ok &= file.SeekToBegin() == 1;
  unsigned char bytes[64];
  const int n = file.Read(bytes, sizeof bytes);
  fprintf(ctx.out, "   the archive holds %d bytes:\n", n);
  ConsoleDump dump(ctx.out);
  if (n > 0) dump.HexDump("     ", bytes, n, 16);

  ok &= file.SeekToBegin() == 1;
  DArchive in(&file, DArchive::Load, 0);
  long count2 = 0;
  double ratio2 = 0;
  CCStringSerialize name2;
  CWStringSerialize wname2;
  ok &= in.Serialize(count2) && in.Serialize(ratio2) && name2.Serialize(in) && wname2.Serialize(in);
  // Comparing doubles with == works here because 0.75 has an exact binary form.
  ok &= count2 == count && ratio2 == ratio && name2.Compare(name) == 0 && wname2.Compare(wname) == 0;
  dump << "   read back: " << count2 << ", '" << static_cast<const char*>(name2) << "', "
       << static_cast<const char*>(CCString(wname2)) << "\n";
  ok &= file.Close() == 1;
  // Removed only after closing, so the demo directory keeps no archive once the step succeeds.
  ok &= DFile::Remove(path.c_str()) == 1;
  return ok;
}

const DemoRegistration reg{{22, "Wide strings, views, tokens, archives and dumps", &DemoStrings2}};

}  // namespace
}  // namespace qxtool
