// tools/qxtool/demo_stringcontainers.cpp — the demo step for the string
// lists, the string tables and their iterators.
#include <qxcommon/containers.h>

#include <stdio.h>

#include "command.h"

namespace qxtool {
namespace {

// Splits a text into a list, cleans and joins it, then fills a case-insensitive table and a
// thread-safe one. Each return code is folded into the result with &=, so the step runs to its end
// and prints everything even after a failure. The tables are separate objects, and only the shared
// one is locked, while its stored string is edited in place.
bool DemoStringContainers(DemoContext& ctx) {
  bool ok = true;

  CCDelimitedStringList list;
  CCStringList delimiters;
  ok &= delimiters.AddTail(";") == CBR_SUCCESS && delimiters.AddTail(", ") == CBR_SUCCESS;
  ok &= list.Add("red;green, blue;;red", delimiters) == CBR_SUCCESS;
  fprintf(ctx.out, "   'red;green, blue;;red' split at ';' and ', ': %d pieces", list.Size());
  // The pieces are red, green, blue, an empty one from the double semicolon, and red again.
  ok &= list.Size() == 5;
  ok &= list.RemoveEmpties() == CBR_SUCCESS;
  list.RemoveDuplicates();
  const char* joined = list.GetDelimitedList("|");
  fprintf(ctx.out, "; without empties and duplicates, joined by '|': %s\n", joined != nullptr ? joined : "(null)");
  // One empty piece and the second red are gone, leaving red, green, blue; green is at index 1,
  // counted from 0, and is found despite its case.
  ok &= joined != nullptr && list.FindI("GREEN") == 1;

  CCStringNoCaseHashTable settings;
  ok &= settings.Add("Colour", "red") == CBR_SUCCESS;
  ok &= settings.Add("Size", "large") == CBR_SUCCESS;
  ok &= settings.Add("Alpha", "0.5") == CBR_SUCCESS;
  // The key differs from the first one only in case, so being refused as a duplicate is the
  // expected result.
  ok &= settings.Add("COLOUR", "blue") == CBR_ALREADY_EXISTS;
  fprintf(ctx.out, "   no-case table: 'COLOUR' -> %s; walked in key order:", settings.Get("COLOUR"));
  {
    CCStringHashTableIterator keys(settings, HASH_ITER_KEYS | HASH_ITER_NOCOPY);
    CCStringHashTableIterator values(settings, HASH_ITER_VALUES | HASH_ITER_NOCOPY);
    // Both iterators advance once per round, which keeps each value beside its key; an extra step
    // on either would shift the pairs.
    for (const char* k = keys.nextKey(); k != nullptr; k = keys.nextKey())
      fprintf(ctx.out, " %s=%s", k, values.nextValue());
  }
  fprintf(ctx.out, "\n");

  // The thread-safe table hands out its own CCString objects.
  CCStringPtrHashTable_MT shared;
  ok &= shared.Add("greeting", "hello") == CBR_SUCCESS;
  // The lock spans both the lookup and the edit, because the pointer leads to the table's own
  // string, not to a copy.
  shared.LockMT();
  CCString* greeting = shared.GetCCStringPtr("greeting");
  ok &= greeting != nullptr && greeting->Concat(", world") == 0;
  shared.UnlockMT();
  fprintf(ctx.out, "   shared table: 'greeting' -> %s (%d entry)\n",
          greeting != nullptr ? static_cast<const char*>(*shared.GetCCStringPtr("greeting")) : "(none)",
          shared.Size());
  return ok;
}

const DemoRegistration reg{{51, "Containers: string lists and string tables", &DemoStringContainers}};

}  // namespace
}  // namespace qxtool
