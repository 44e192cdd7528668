// tests/files/archive_child.cpp — the fresh process of the archive tests.
//
//   archive_child store PATH   writes the fixed set of values to PATH
//   archive_child load PATH    reads that set back and prints it, one per line
#include <qxcommon/files.h>
#include <qxcommon/strings.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const bool load = strcmp(argv[1], "load") == 0;
  DFile f;
  if (!f.Open(argv[2], load ? "rb" : "wb")) return 3;
  DArchive ar(&f, load ? DArchive::Load : DArchive::Store, 0);
  unsigned char c = 0xAB;
  unsigned short s = 0x1234;
  int i = -2;
  long l = -5;
  unsigned long ul = 4000000000ul;
  float fl = 1.5f;
  double d = -0.25;
  CCStringSerialize a("text");
  C8StringSerialize b("");
  CWStringSerialize w(qx::Wide(u"w\u00E9"));
  if (load) {
    c = 0;
    s = 0;
    i = 0;
    l = 0;
    ul = 0;
    fl = 0;
    d = 0;
    a = "";
    b = "x";
    w = "";
  }
  const int ok = ar.Serialize(c) & ar.Serialize(s) & ar.Serialize(i) & ar.Serialize(l) & ar.Serialize(ul) &
                 ar.Serialize(fl) & ar.Serialize(d) & a.Serialize(ar) & b.Serialize(ar) & w.Serialize(ar);
  if (!ok) return 4;
  if (load) {
    printf("%u\n%u\n%d\n%ld\n%lu\n%g\n%g\n%s\n%s\n%s\n", c, s, i, l, ul, static_cast<double>(fl), d,
           static_cast<const char*>(a), static_cast<const char*>(b), static_cast<const char*>(CCString(w)));
  }
  return f.Close() ? 0 : 5;
}
