// tools/qxtool/demo_containers.cpp — the demo step for the containers.
#include <qxcommon/containers.h>

#include <stdio.h>
#include <string.h>

#include "command.h"

namespace qxtool {
namespace {

// Exercises a hash table, two sorted lists and a list iterator, gathering the checked results in
// one flag while later parts still run after a failure. The table's keys are unsigned bytes, so
// this cast lets ordinary text serve as a key.
const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

bool DemoContainers(DemoContext& ctx) {
  bool ok = true;

  CBaseHashTable table;
  static const char* const kColours[][2] = {{"red", "#ff0000"}, {"green", "#00ff00"}, {"blue", "#0000ff"}};
  for (const auto& c : kColours) ok &= table.Add(c[1], U(c[0])) == CBR_SUCCESS;
  // Add takes the value first and the key second, so this offers a new value under the existing
  // key "red".
  const CBaseResult again = table.Add("#800000", U("red"));
  fprintf(ctx.out, "   hash table: %d entries; 'green' -> %s; adding 'red' again gives result %u\n", table.Size(),
          static_cast<const char*>(table.Get(U("green"))), static_cast<unsigned>(again));
  ok &= again == CBR_ALREADY_EXISTS;
  char key[32];
  // All the numbered keys share this one value, since only the keys matter in this part.
  static int datum = 0;
  for (int i = 0; i < 1000; ++i) {
    // The buffer is rewritten for each key, which works only if the table keeps its own copy of
    // the key text.
    snprintf(key, sizeof key, "key-%d", i);
    ok &= table.Add(&datum, U(key)) == CBR_SUCCESS;
  }
  // Removes the even numbers, so 3 + 1000 - 500 = 503 entries should remain, the odd "key-7" among
  // them.
  for (int i = 0; i < 1000; i += 2) {
    snprintf(key, sizeof key, "key-%d", i);
    ok &= table.Remove(U(key)) == CBR_SUCCESS;
  }
  ok &= table.Shrink() == CBR_SUCCESS;
  fprintf(ctx.out, "   after 1000 insertions, 500 removals and a shrink: %d entries, 'key-7' %s\n", table.Size(),
          table.Get(U("key-7")) != nullptr ? "found" : "missing");

  static const char* const kNumbers[] = {"10", "9", "100", "2"};
  // Text order puts "10" and "100" before "2" and "9"; the integer comparison gives 2, 9, 10, 100.
  CSortedBaseList by_text;
  CSortedBaseList by_number(csortedbaselist_compareint, 1);
  for (const char* n : kNumbers) {
    ok &= by_text.AddInOrder(n) == CBR_SUCCESS;
    ok &= by_number.AddInOrder(n) == CBR_SUCCESS;
  }
  fprintf(ctx.out, "   sorted as text:");
  for (int i = 0; i < by_text.Size(); ++i) fprintf(ctx.out, " %s", static_cast<const char*>(by_text.Get(i)));
  fprintf(ctx.out, "; as numbers:");
  for (int i = 0; i < by_number.Size(); ++i) fprintf(ctx.out, " %s", static_cast<const char*>(by_number.Get(i)));
  fprintf(ctx.out, "\n");

  // An iterator keeps its place while the list changes under it.
  CBaseListIterator it(by_number);
  fprintf(ctx.out, "   walking the numbers, removing the head after the second:");
  int seen = 0;
  for (const void* p = it.nextElement(); p != nullptr; p = it.nextElement()) {
    fprintf(ctx.out, " %s", static_cast<const char*>(p));
    // The head removed here is 2, already visited, so the walk should go on to 10 and 100: four
    // visited, three left.
    if (++seen == 2) ok &= by_number.RemoveHead() == CBR_SUCCESS;
  }
  fprintf(ctx.out, " (%d visited, %d left)\n", seen, by_number.Size());
  ok &= seen == 4;
  return ok;
}

const DemoRegistration reg{{50, "Containers: hash table, sorted lists, list iterator", &DemoContainers}};

}  // namespace
}  // namespace qxtool
