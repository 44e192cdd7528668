// tests/sweep/interface_sweep_test.cpp — the whole public interface with its
// allocations made to fail, one at a time.
//
// For a representative operation of every subsystem, allocation 1, 2, 3 ...
// is made to fail until the operation runs without a failure. Each run checks
// the result the header promises for a failure to obtain memory, the state
// the object is left in, that no block of the library's allocator outlives
// the run (and, under the asan preset, that LSan finds no leak), and that
// nothing crashes. Only one allocation fails per run: once it has been
// delivered every later allocation succeeds, so an object must be fully
// usable again afterwards (after a reset where its state is sticky).
//
// The summary printed at the end — operations swept and failure points — is
// the figure quoted for the library.
#include <gtest/gtest.h>

#include <qxcommon/qxcommon.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frame/memory.h"
#include "graphics/bmp_builder.h"
#include "platform/module.h"
#include "support/sweep.h"
#include "support/tempdir.h"

namespace {

using qx::test::ReadFile;
using qx::test::Sweep;
using qx::test::WriteFile;

// --- The tally and its summary -------------------------------------------------

struct Operation {
  std::string name;
  long points;
};

std::vector<Operation>& Tally() {
  static std::vector<Operation> operations;
  return operations;
}

// Whether an operation is expected to allocate at all: most must (or the
// sweep would prove nothing), a few are documented to allocate nothing, and
// for some the header leaves it open.
enum class Allocates { kYes, kNever, kMaybe };

// Sweeps one operation and records its failure points (the runs in which the
// armed allocation failed).
void SweepOperation(const char* name, const std::function<void(Sweep&)>& body,
                    Allocates allocates = Allocates::kYes) {
  SCOPED_TRACE(name);
  long points = 0;
  qx::test::SweepAllocationFailures([&](Sweep& s) {
    body(s);
    if (s.failed()) ++points;
  });
  if (allocates == Allocates::kYes) {
    EXPECT_GT(points, 0) << name << " never allocated: the sweep proves nothing";
  } else if (allocates == Allocates::kNever) {
    EXPECT_EQ(0, points) << name << " is documented to allocate nothing";
  }
  Tally().push_back({name, points});
}

// The library's process-wide set-up: a drive C: and an executable directory
// of our own, so the trace settings, the locale file and the schedule land in
// a temporary directory.
class World : public ::testing::Environment {
 public:
  static qx::test::TempDir& Dir() { return *dir_; }
  static const std::string& Exe() { return exe_; }

  void SetUp() override {
    // Every settings write syncs its file and directory, and the sweep writes
    // thousands of times; what it proves is the handling of memory, not of
    // the disk, so its files live in memory where the system offers that.
    if (access("/dev/shm", W_OK | X_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    dir_ = new qx::test::TempDir;
    setenv("QXCOMMON_DRIVE_C", Dir().path().c_str(), 1);
    ASSERT_TRUE(WriteFile(Dir().File("qxtrace.ini"),
                          "[Trace Settings]\r\ntracesEnabled=on\r\nassertsEnabled=on\r\n"
                          "traceLogfile=C:\\trace.log\r\n\r\n[Trace Categories]\r\nsweep=log\r\n"));
    exe_ = Dir().File("host");  // the seam keeps the pointer
    qx::platform::testing::SetExecutablePath(exe_.c_str());
    ASSERT_EQ(1, Qxcommon_startup());
  }

  void TearDown() override {
    Qxcommon_cleanup();
    qx::platform::testing::SetExecutablePath(nullptr);
    long total = 0;
    printf("\nAllocation-failure sweep of the public interface\n");
    printf("  %8s  %s\n", "points", "operation");
    for (const Operation& op : Tally()) {
      printf("  %8ld  %s\n", op.points, op.name.c_str());
      total += op.points;
    }
    printf("interface sweep: %zu operations swept, %ld failure points\n", Tally().size(), total);
    fflush(stdout);
    delete dir_;
    dir_ = nullptr;
  }

 private:
  static qx::test::TempDir* dir_;
  static std::string exe_;
};
qx::test::TempDir* World::dir_ = nullptr;
std::string World::exe_;
[[maybe_unused]] ::testing::Environment* const kWorld = ::testing::AddGlobalTestEnvironment(new World);

// --- Helpers ---------------------------------------------------------------------

const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.c_str()); }
unsigned int L(const std::string& s) { return static_cast<unsigned int>(s.size()); }

// Keys of 16 bytes and more live in blocks of their own.
std::string Key(int i) { return (i % 2 ? "a long key, number " : "k") + std::to_string(i); }

// A text copy made through the library's allocator, so the sweep fails it too.
char* Dup(const void* data) {
  const char* s = static_cast<const char*>(data);
  char* copy = static_cast<char*>(qx::Malloc(strlen(s) + 1));
  if (copy != nullptr) strcpy(copy, s);
  return copy;
}

// A hash table that owns copies of its texts.
class OwningTable : public CBaseHashTable {
 public:
  explicit OwningTable(int size) noexcept : CBaseHashTable(size) {}
  OwningTable(const OwningTable& other) noexcept : CBaseHashTable(1) { Copy(other); }
  OwningTable& operator=(const OwningTable& other) noexcept {
    CBaseHashTable::operator=(other);
    return *this;
  }
  ~OwningTable() override { RemoveAll(); }

 protected:
  void* CopyData(const void* data) override { return Dup(data); }
  void FreeData(void* data) override { qx::Free(data); }
};

// A list that owns copies of its texts.
class OwningList : public CBaseList {
 public:
  explicit OwningList(int iterators) noexcept : CBaseList(iterators) {}
  OwningList(const OwningList& other) noexcept : CBaseList() { Copy(other); }
  ~OwningList() override { RemoveAll(); }

 private:
  void* CopyData(const void* data) override { return Dup(data); }
  void FreeData(void* data) override { qx::Free(data); }
};

class OwningTableMT : public CBaseHashTable_MT {
 public:
  explicit OwningTableMT(int size) noexcept : CBaseHashTable_MT(size) {}
  ~OwningTableMT() override { RemoveAll(); }

 protected:
  void* CopyData(const void* data) override { return Dup(data); }
  void FreeData(void* data) override { qx::Free(data); }
};

class OwningListMT : public CBaseList_MT {
 public:
  explicit OwningListMT(int iterators) noexcept : CBaseList_MT(iterators) {}
  ~OwningListMT() override { RemoveAll(); }

 private:
  void* CopyData(const void* data) override { return Dup(data); }
  void FreeData(void* data) override { qx::Free(data); }
};

// The elements joined by '|'; a list that has failed shows none.
std::string Joined(const CCStringList& l) {
  std::string s;
  for (int i = 0; i < l.Size(); ++i) {
    const char* e = l.Get(i);
    s += std::string(i ? "|" : "") + (e != nullptr ? e : "<failed>");
  }
  return s;
}

// Walks an iterator of texts to its end. A failed copy is reported through
// the state, never as the end: after a reset the same element comes again.
// An iterator that failed before its first step (no snapshot of a table)
// has failed for good: `whole` is then false.
template <class Iterator>
std::multiset<std::string> Walk(Iterator& it, bool& whole) {
  std::multiset<std::string> seen;
  whole = it.GetState() == CBR_SUCCESS;
  if (!whole) return seen;
  for (int guard = 0; guard < 1000; ++guard) {
    const void* e = it.nextElement();
    if (e != nullptr) {
      seen.insert(static_cast<const char*>(e));
      continue;
    }
    if (it.GetState() != CBR_ERROR) break;
    it.SetState(CBR_SUCCESS);
  }
  return seen;
}

template <class Table>
std::multiset<std::string> ValuesOf(const Table& t, int count) {
  std::multiset<std::string> values;
  for (int i = 0; i < count; ++i) {
    const void* v = t.Get(U(Key(i)), L(Key(i)));
    if (v != nullptr) values.insert(static_cast<const char*>(v));
  }
  return values;
}

// --- Containers --------------------------------------------------------------------

TEST(InterfaceSweep, Containers) {
  SweepOperation("CFastList Add, Swap, copy", [](Sweep& s) {
    CFastList l(4, 1, 1.5f);
    std::string model;
    for (int i = 0; i < 20; ++i) {
      const unsigned char rec[4] = {static_cast<unsigned char>('a' + i), 0, 0, 0};
      const int at = (i * 7) % (l.Size() + 1);
      const CBaseResult r = l.Add(at, rec);
      s.Expect(r == CBR_SUCCESS || r == CBR_ERROR, "Add result");
      if (r == CBR_SUCCESS) model.insert(static_cast<size_t>(at), 1, static_cast<char>(rec[0]));
    }
    std::string got;
    for (int i = 0; i < l.Size(); ++i) got += static_cast<char>(l.Get(i)[0]);
    s.Expect(got == model, "a failed Add leaves the list unchanged");
    const CBaseResult sw = l.Swap(0, l.Size() - 1);
    s.Expect(sw == CBR_SUCCESS || sw == CBR_ERROR, "Swap result");
    if (sw == CBR_SUCCESS) std::swap(model.front(), model.back());
    got.clear();
    for (int i = 0; i < l.Size(); ++i) got += static_cast<char>(l.Get(i)[0]);
    s.Expect(got == model, "a failed Swap leaves the list unchanged");
    CFastList copy(l);
    s.Expect(copy.Size() == 0 || copy.Size() == l.Size(), "a copy is whole or empty");
    CFastList assigned(4, 1, 2.0f);
    const unsigned char z[4] = {'z', 0, 0, 0};
    (void)assigned.Add(0, z);
    const int before = assigned.Size();
    assigned = l;
    s.Expect(assigned.Size() == l.Size() || assigned.Size() == before, "assignment whole or nothing");
  });

  SweepOperation("CreateKey, CopyKey", [](Sweep& s) {
    CBaseHashKey a, b;
    const std::string k(40, 'k');
    const int made = CreateKey(a, U(k), L(k), 0);
    s.Expect(made == 1 || a.length == 0, "a failed key is cleared");
    if (made == 1) {
      const int copied = CopyKey(b, a, 0);
      unsigned int n = 0;
      if (copied == 1) s.Expect(memcmp(GetKey(b, &n), k.data(), k.size()) == 0 && n == k.size(), "copy");
      FreeKey(b);
    }
    FreeKey(a);
  });

  SweepOperation("CBaseHashTable Add, Replace, Remove, Shrink, copy", [](Sweep& s) {
    OwningTable t(3);
    std::map<std::string, std::string> model;
    for (int i = 0; i < 16; ++i) {
      const std::string value = "v" + std::to_string(i);
      const bool replace = i % 5 == 4;
      const std::string key = replace ? Key(i - 2) : Key(i);
      const CBaseResult r = replace ? t.Replace(value.c_str(), U(key), L(key))
                                    : t.Add(value.c_str(), U(key), L(key));
      if (r == CBR_SUCCESS) {
        model[key] = value;
        continue;
      }
      s.Expect(r == CBR_ERROR && t.GetState() == CBR_ERROR, "a failure is CBR_ERROR, recorded");
      s.Expect(t.Add("x", U(Key(99)), L(Key(99))) == CBR_ERROR, "a failed table refuses work");
      s.Expect(t.Get(U(key), L(key)) == nullptr, "and finds nothing");
      t.SetState(CBR_SUCCESS);
      // Nothing of a failed Add is kept, unless the entry was placed before
      // the table failed to grow: then it stays, owned. A failed Replace may
      // have removed the old entry first.
      const void* kept = t.Get(U(key), L(key));
      const std::string old = model.count(key) ? model[key] : "";
      if (kept == nullptr) {
        model.erase(key);
        s.Expect(replace || old.empty(), "a failed Add removes nothing");
      } else {
        s.Expect(value == static_cast<const char*>(kept) || (replace && old == static_cast<const char*>(kept)),
                 "the new entry or, for Replace, the old one");
        model[key] = static_cast<const char*>(kept);
      }
    }
    s.Expect(t.Size() == static_cast<int>(model.size()), "size follows the model");
    for (const auto& [k, v] : model) {
      const void* got = t.Get(U(k), L(k));
      s.Expect(got != nullptr && v == static_cast<const char*>(got), "every entry kept");
    }
    s.Expect(t.Remove(U(Key(0)), L(Key(0))) == CBR_SUCCESS || model.count(Key(0)) == 0, "Remove");
    const int size = t.Size();
    const CBaseResult shrunk = t.Shrink();
    s.Expect(shrunk == CBR_SUCCESS || (shrunk == CBR_ERROR && t.GetState() == CBR_ERROR), "Shrink");
    t.SetState(CBR_SUCCESS);
    s.Expect(t.Size() == size, "a failed Shrink leaves the table unchanged");
    OwningTable copy(t);
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == t.Size(), "a good copy is whole");
    OwningTable assigned(5);
    assigned = t;
    s.Expect(assigned.GetState() == CBR_ERROR || assigned.Size() == t.Size(), "a good assignment is whole");
    if (!s.failed()) s.Expect(model.size() == 13, "all succeeded");
  });

  SweepOperation("CBaseList Add, Replace, Remove, copy", [](Sweep& s) {
    OwningList l(2);
    if (l.GetState() != CBR_SUCCESS) {
      s.Expect(s.failed(), "slots fail only when memory fails");
      return;
    }
    std::vector<std::string> model;
    for (int i = 0; i < 12; ++i) {
      const std::string text(1, static_cast<char>('a' + i));
      const int at = i % 3;
      const CBaseResult r = l.Add(at, text.c_str());
      if (r == CBR_SUCCESS) {
        model.insert(model.begin() + static_cast<long>(std::min(static_cast<size_t>(at), model.size())), text);
        continue;
      }
      s.Expect(r == CBR_ERROR && l.GetState() == CBR_ERROR, "CBR_ERROR, recorded");
      s.Expect(l.Add(0, "x") == CBR_ERROR && l.Get(0) == nullptr, "a failed list refuses work");
      l.SetState(CBR_SUCCESS);
    }
    const CBaseResult r = l.Replace(1, "R");
    if (r == CBR_SUCCESS) model[1] = "R";
    else s.Expect(r == CBR_ERROR && l.GetState() == CBR_ERROR, "Replace failure recorded");
    l.SetState(CBR_SUCCESS);
    std::vector<std::string> got;
    for (int i = 0; i < l.Size(); ++i) got.push_back(static_cast<const char*>(l.Get(i)));
    s.Expect(got == model, "a failure leaves the list as it was");
    OwningList copy(l);
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == l.Size(), "a good copy is whole");
  });

  SweepOperation("CSortedBaseList AddInOrder", [](Sweep& s) {
    CCStringList l;
    std::multiset<std::string> model;
    for (const char* t : {"m", "c", "x", "a", "q", "c", "b", "z"}) {
      const CBaseResult r = l.AddInOrder(t);
      if (r == CBR_SUCCESS) model.insert(t);
      else s.Expect(r == CBR_ERROR && l.GetState() == CBR_ERROR, "CBR_ERROR, recorded");
      l.SetState(CBR_SUCCESS);
    }
    std::string want;
    for (const std::string& t : model) want += (want.empty() ? "" : "|") + t;
    s.Expect(Joined(l) == want, "in order, with nothing of a failed insertion");
  });

  SweepOperation("CBaseListIterator walk", [](Sweep& s) {
    OwningList l(1);
    if (l.GetState() != CBR_SUCCESS) return;
    std::multiset<std::string> model;
    for (const char* t : {"one", "two", "three", "four"})
      if (l.AddTail(t) == CBR_SUCCESS) model.insert(t);
    l.SetState(CBR_SUCCESS);
    CBaseListIterator it(l);
    bool whole = false;
    const std::multiset<std::string> seen = Walk(it, whole);
    s.Expect(whole && seen == model, "every element once, a failed copy retried");
  });

  SweepOperation("CBaseListIterator copy and assignment", [](Sweep& s) {
    OwningList l(3);
    if (l.GetState() != CBR_SUCCESS) return;
    for (const char* t : {"x", "y"})
      if (l.AddTail(t) != CBR_SUCCESS) return;
    CBaseListIterator a(l);
    const void* first = a.nextElement();
    if (first == nullptr) return;  // the copy of the first element failed
    CBaseListIterator b(a);
    CBaseListIterator c(l);
    c = a;
    for (CBaseListIterator* it : {&b, &c}) {
      const void* e = it->nextElement();
      s.Expect(e != nullptr ? strcmp(static_cast<const char*>(e), "y") == 0 : it->GetState() == CBR_ERROR,
               "the copy goes on from the same position");
    }
  });
  SweepOperation("CBaseHashTableIterator and sorted iterator", [](Sweep& s) {
    OwningTable t(3);
    for (int i = 0; i < 6; ++i) (void)t.Add(("v" + std::to_string(i)).c_str(), U(Key(i)), L(Key(i)));
    t.SetState(CBR_SUCCESS);
    const std::multiset<std::string> values = ValuesOf(t, 6);
    bool whole = false;
    {
      CBaseHashTableIterator it(t, HASH_ITER_VALUES);
      const std::multiset<std::string> seen = Walk(it, whole);
      s.Expect(!whole || seen == values, "values: all of them, or a failed snapshot");
    }
    {
      CBaseHashTableSortedIterator it(t, HASH_ITER_KEYS, nullptr);
      if (it.GetState() == CBR_SUCCESS) {
        int n = 0;
        unsigned int length = 0;
        while (it.nextKey(&length) != nullptr) ++n;
        s.Expect(n == t.Size(), "keys: all of them");
      } else {
        s.Expect(it.GetState() == CBR_ERROR && it.nextElement() == nullptr, "a failed snapshot yields nothing");
      }
    }
  });

  SweepOperation("CCStringList AddTail, copy, assignment", [](Sweep& s) {
    CCStringList l;
    std::string model;
    for (const char* t : {"alpha", "beta", "alpha", "gamma", "a string long enough to need a block"}) {
      const CBaseResult r = l.AddTail(t);
      if (r == CBR_SUCCESS) model += (model.empty() ? "" : "|") + std::string(t);
      else s.Expect(r == CBR_ERROR && l.GetState() == CBR_ERROR, "CBR_ERROR, recorded");
      l.SetState(CBR_SUCCESS);
    }
    s.Expect(Joined(l) == model, "nothing of a failed append");
    CCStringList copy(l);
    s.Expect(copy.GetState() == CBR_ERROR || Joined(copy) == model, "a good copy is whole");
    CCStringList assigned;
    assigned = l;
    s.Expect(assigned.GetState() == CBR_ERROR || Joined(assigned) == model, "a good assignment is whole");
  });

  SweepOperation("CCDelimitedStringList split and join", [](Sweep& s) {
    CCDelimitedStringList l;
    const CBaseResult a = l.Add("a;bb;;ccc;dddd", ";");
    if (a == CBR_SUCCESS) {
      s.Expect(Joined(l) == "a|bb||ccc|dddd", "split");
    } else {
      s.Expect(a == CBR_ERROR, "CBR_ERROR");
      // No work copy: the list unchanged and its state untouched; a failed
      // append: the pieces before it stay and the state records it.
      if (l.GetState() == CBR_SUCCESS) s.Expect(l.Size() == 0, "work copy failed: list unchanged");
      else s.Expect(l.Size() < 5, "short split is an error");
    }
    l.SetState(CBR_SUCCESS);
    l.RemoveAll();
    if (l.AddNULDelim(std::string("x\0yy\0\0", 6).c_str()) == CBR_SUCCESS) s.Expect(Joined(l) == "x|yy", "NUL split");
    l.SetState(CBR_SUCCESS);
    const char* joined = l.GetDelimitedList(", ");
    s.Expect(joined != nullptr || s.failed(), "joined unless memory ran out");
    if (joined != nullptr) {
      std::string want;
      for (int i = 0; i < l.Size(); ++i) want += std::string(i ? ", " : "") + l.Get(i);
      s.Expect(want == joined, "the joined text");
    }
  });

  SweepOperation("CCStringHashTable, CCStringNoCaseHashTable, iterator", [](Sweep& s) {
    CCStringNoCaseHashTable t(3);
    std::map<std::string, std::string> model;
    for (int i = 0; i < 8; ++i) {
      std::string k = Key(i);
      const std::string v = "value " + std::to_string(i);
      const CBaseResult r = t.Add(k.c_str(), v.c_str());
      std::transform(k.begin(), k.end(), k.begin(), ::tolower);
      if (r != CBR_SUCCESS) s.Expect(r == CBR_ERROR && t.GetState() == CBR_ERROR, "CBR_ERROR, recorded");
      t.SetState(CBR_SUCCESS);
      const char* got = t.Get(Key(i).c_str());
      if (got == nullptr && t.GetState() == CBR_ERROR) {  // the folded copy failed
        t.SetState(CBR_SUCCESS);
        got = t.Get(Key(i).c_str());
      }
      // A failed Add keeps nothing, unless the entry was placed before the
      // table failed to grow: then it stays, whole.
      s.Expect(got == nullptr ? r != CBR_SUCCESS : v == got, "found exactly when kept");
      if (got != nullptr) model[k] = v;
    }
    const CBaseResult r = t.Replace("K0", "again");
    s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "Replace");
    t.SetState(CBR_SUCCESS);
    CCStringHashTable plain(3);
    const CBaseResult p = plain.Add("", "empty key");
    s.Expect(p == CBR_SUCCESS || (p == CBR_ERROR && plain.GetState() == CBR_ERROR), "plain Add");
    CCStringHashTableIterator it(t, HASH_ITER_VALUES);
    if (it.GetState() != CBR_SUCCESS) return;  // no snapshot: the walk has failed for good
    int n = 0;
    for (int guard = 0; guard < 100; ++guard) {
      if (it.nextValue() != nullptr) {
        ++n;
        continue;
      }
      if (it.GetState() != CBR_ERROR) break;
      it.SetState(CBR_SUCCESS);
    }
    s.Expect(n == t.Size() || it.GetState() == CBR_ERROR, "a short walk is a failed one");
  });

  SweepOperation("_MT hash table, list and their iterators", [](Sweep& s) {
    OwningTableMT t(3);
    for (int i = 0; i < 6; ++i) {
      const CBaseResult r = t.Add(("v" + std::to_string(i)).c_str(), U(Key(i)), L(Key(i)));
      s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "Add");
      t.SetState(CBR_SUCCESS);
    }
    const std::multiset<std::string> values = ValuesOf(t, 6);
    bool whole = false;
    {
      CBaseHashTableIterator_MT it(t, HASH_ITER_VALUES);
      const std::multiset<std::string> seen = Walk(it, whole);
      s.Expect(!whole || seen == values, "values: all, or a failed snapshot");
    }
    {
      CBaseHashTableSortedIterator_MT it(t, HASH_ITER_VALUES, nullptr);
      const std::multiset<std::string> seen = Walk(it, whole);
      s.Expect(!whole || seen == values, "sorted values: all, or a failed snapshot");
    }
    OwningListMT l(1);
    if (l.GetState() != CBR_SUCCESS) return;
    std::multiset<std::string> model;
    for (const char* x : {"p", "q", "r"}) {
      if (l.AddTail(x) == CBR_SUCCESS) model.insert(x);
      l.SetState(CBR_SUCCESS);
    }
    CBaseListIterator_MT it(l);
    const std::multiset<std::string> seen = Walk(it, whole);
    s.Expect(whole && seen == model, "list walk: every element once");
  });

  SweepOperation("CCStringPtrHashTable_MT Add, Replace, copy", [](Sweep& s) {
    CCStringPtrHashTable_MT t(3);
    std::set<std::string> model;
    for (int i = 0; i < 5; ++i) {
      const CBaseResult r = t.Add(Key(i).c_str(), "a value long enough to need a block of its own");
      if (r != CBR_SUCCESS) s.Expect(r == CBR_ERROR && t.GetState() == CBR_ERROR, "CBR_ERROR, recorded");
      t.SetState(CBR_SUCCESS);
      // Kept only when placed before the table failed to grow; then whole.
      const CCString* kept = t.GetCCStringPtr(Key(i).c_str());
      s.Expect(kept == nullptr ? r != CBR_SUCCESS
                               : strcmp(*kept, "a value long enough to need a block of its own") == 0,
               "kept exactly when placed");
      if (kept != nullptr) model.insert(Key(i));
    }
    const CBaseResult r = t.Replace(Key(1).c_str(), "another value long enough for a block");
    s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && t.GetState() == CBR_ERROR), "Replace");
    t.SetState(CBR_SUCCESS);
    if (r == CBR_SUCCESS) {
      CCString* v = t.GetCCStringPtr(Key(1).c_str());
      s.Expect(v != nullptr && strcmp(*v, "another value long enough for a block") == 0, "replaced");
    }
    for (int i = 2; i < 5; ++i)
      s.Expect((t.GetCCStringPtr(Key(i).c_str()) != nullptr) == (model.count(Key(i)) == 1), "kept");
    CCStringPtrHashTable_MT copy(t);
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == t.Size(), "a good copy is whole");
  });
}

// --- Strings and conversions ---------------------------------------------------------

TEST(InterfaceSweep, Strings) {
  // What a failed operation leaves: the old text, or (formatting) the text
  // formatted before the failure. The wide assignment has no result to give.
  enum class OnFailure { kUnchanged, kPrefix, kUnchangedNoResult };
  struct Op {
    const char* name;
    std::function<long(CCString&)> run;
    const char* want;
    OnFailure failure = OnFailure::kUnchanged;
  };
  const std::string tail(40, 't');
  const Op ops[] = {
      {"CCString Copy", [](CCString& c) { return c.Copy("a text longer than the thirty-two bytes it has"); },
       "a text longer than the thirty-two bytes it has"},
      {"CCString Concat", [&](CCString& c) { return c.Concat(tail.c_str()); },
       "abcdefghijklmnopq" "tttttttttttttttttttttttttttttttttttttttt"},
      {"CCString NCopy", [&](CCString& c) { return c.NCopy(tail.c_str(), 35); }, "ttttttttttttttttttttttttttttttttttt"},
      {"CCString SetCharAt", [](CCString& c) { return c.SetCharAt('y', 60); }, "abcdefghijklmnopq"},
      {"CCString BinaryToString",
       [](CCString& c) { return c.BinaryToString(reinterpret_cast<const unsigned char*>("0123456789abcdefghij"), 20); },
       "303132333435363738396162636465666768696A"},
      {"CCString FormatNVARGS", [&](CCString& c) { return static_cast<long>(c.FormatNVARGS(2, "%s-%d", tail.c_str(), 7)); },
       "tttttttttttttttttttttttttttttttttttttttt-7", OnFailure::kPrefix},
      {"CCString from UTF-16", [](CCString& c) {
         c = qx::Wide(u"wide text \u20AC that is longer than thirty-two");
         return 0L;
       }, "wide text \xE2\x82\xAC that is longer than thirty-two", OnFailure::kUnchangedNoResult},
  };
  for (const Op& op : ops) {
    SweepOperation(op.name, [&](Sweep& s) {
      CCString c;
      if (c.Copy("abcdefghijklmnopq") != 0) return;  // the seed's own allocation
      const long rc = op.run(c);
      s.Expect(strlen(c) == c.Length(), "length consistent");
      if (s.failed()) {
        s.Expect(rc == -1 || op.failure == OnFailure::kUnchangedNoResult, "failure reported");
        if (op.failure == OnFailure::kPrefix) s.Expect(strncmp(op.want, c, c.Length()) == 0, "a prefix");
        else s.Expect(strcmp(c, "abcdefghijklmnopq") == 0, "string unchanged");
      } else {
        s.Expect(rc == 0 && strcmp(c, op.want) == 0, "result");
      }
    });
  }

  SweepOperation("CCString Left, Mid, ScanForSet, FindToken", [](Sweep& s) {
    CCString c("path/to/some/file.txt");
    if (c.GetPointer() == nullptr) return;
    const CCString left = c.Left(4), mid = c.Mid(5, 2), scan = c.ScanForSet(".");
    s.Expect(left.Length() == 0 || strcmp(left, "path") == 0, "left");
    s.Expect(mid.Length() == 0 || strcmp(mid, "to") == 0, "mid");
    s.Expect(scan.Length() == 0 || strcmp(scan, ".txt") == 0, "scan");
    char* context = nullptr;
    const CCString token = c.FindToken("/", &context);
    s.Expect(token.Length() == 0 || strcmp(token, "path") == 0, "token");
    if (!s.failed()) s.Expect(strcmp(left, "path") == 0 && strcmp(token, "path") == 0, "all made");
  });

  SweepOperation("CWString Copy, from UTF-8, to UTF-8 and C8String", [](Sweep& s) {
    CWString a("some UTF-8 text \xC3\xA9 long enough to grow");
    s.Expect(a.GetPointer() == nullptr || a.Length() == 37, "decoded whole or unallocated");
    CWString b(a);
    const std::u16string before(reinterpret_cast<const char16_t*>(static_cast<const unsigned short*>(b)));
    const long r = b.Copy(qx::Wide(u"a longer text than the thirty-eight units it held before"));
    const std::u16string after(reinterpret_cast<const char16_t*>(static_cast<const unsigned short*>(b)));
    s.Expect(r == 0 || (r == -1 && after == before), "a failed copy leaves the text");
    CCString c(a);
    s.Expect(c.GetPointer() == nullptr || strcmp(c, "some UTF-8 text \xC3\xA9 long enough to grow") == 0, "CCString");
    C8String d(a);
    s.Expect(d.GetPointer() == nullptr || strcmp(d, "some UTF-8 text \xC3\xA9 long enough to grow") == 0, "C8String");
    C8String e("seed");
    const long re = e.Copy("a second text long enough to need a larger buffer");
    s.Expect(re == 0 || (re == -1 && (strcmp(e, "seed") == 0 || e.GetPointer() == nullptr)), "C8String Copy");
    if (!s.failed()) s.Expect(r == 0 && re == 0 && c.GetPointer() != nullptr, "all made");
  });

  SweepOperation("UTF-8 and UTF-16 conversions", [](Sweep& s) {
    unsigned short w[64];
    char back[64];
    s.Expect(xUTF8ToUnicode(w, "caf\xC3\xA9 \xE2\x82\xAC", 64, -1) == 0, "decoded");
    s.Expect(xUnicodeToUTF8(back, w, sizeof back, -1) == 0 && strcmp(back, "caf\xC3\xA9 \xE2\x82\xAC") == 0,
             "encoded");
  }, Allocates::kNever);

  SweepOperation("ANSI code page conversions", [](Sweep& s) {
    char mb[64];
    unsigned short w[64];
    const int a = xUnicodeToMBCS(mb, qx::Wide(u"plain ascii"), sizeof mb, 0);
    s.Expect(a == 0 && strcmp(mb, "plain ascii") == 0, "to the code page");
    const int b = xMBCSToUnicode(w, "plain ascii", 64, 0);
    s.Expect(b == 0 && w[0] == 'p' && w[11] == 0, "from the code page");
  }, Allocates::kNever);

  SweepOperation("local 8-bit conversions", [](Sweep& s) {
    char out[64];
    const int to = xUTF8ToLocal8Bit(out, "plain text", sizeof out);
    s.Expect(s.failed() ? to == -1 && strcmp(out, "plain text") == 0 : to == 0 && strcmp(out, "plain text") == 0,
             "to local: -1 with the raw source");
    const bool spent = s.failed();
    const int from = xLocal8BitToUTF8(out, "more text", sizeof out);
    if (spent || !s.failed()) s.Expect(from == 0 && strcmp(out, "more text") == 0, "to UTF-8");
    else s.Expect(from == -1 && strcmp(out, "more text") == 0, "to UTF-8: -1 with the raw source");
  });

  SweepOperation("CCStringTokenizer", [](Sweep& s) {
    CCStringTokenizer t("alpha beta gamma", " ");
    CCString token;
    std::vector<std::string> got;
    while (t.GetNextToken(token) == 1) got.push_back(static_cast<const char*>(token));
    for (const std::string& g : got) s.Expect(g == "alpha" || g == "beta" || g == "gamma", "whole tokens");
    if (!s.failed()) s.Expect(got == std::vector<std::string>({"alpha", "beta", "gamma"}), "all tokens");
    const int set = t.SetDelimiter(",;");
    s.Expect(set == 1 || s.failed(), "set delimiters");
  });
}

TEST(InterfaceSweep, Serialisation) {
  qx::test::TempDir dir;
  const std::string stored = dir.File("stored.bin");
  {
    DFile f;
    ASSERT_EQ(1, f.Open(stored.c_str(), "wb"));
    DArchive ar(&f, DArchive::Store, 0);
    CCStringSerialize a(std::string(40, 'z').c_str());
    CWStringSerialize w(qx::Wide(u"wide text long enough to need a buffer"));
    C8StringSerialize e("an eight-bit string of some length");
    ASSERT_EQ(1, a.Serialize(ar));
    ASSERT_EQ(1, w.Serialize(ar));
    ASSERT_EQ(1, e.Serialize(ar));
  }
  const std::string bytes = ReadFile(stored);
  SweepOperation("string serialisation store", [&](Sweep& s) {
    const std::string path = dir.File("out.bin");
    DFile f;
    if (f.Open(path.c_str(), "wb") != 1) return;
    DArchive ar(&f, DArchive::Store, 0);
    CCStringSerialize a(std::string(40, 'z').c_str());
    CWStringSerialize w(qx::Wide(u"wide text long enough to need a buffer"));
    C8StringSerialize e("an eight-bit string of some length");
    const bool made = a.Length() == 40 && w.Length() == 38 && e.Length() == 34;
    const int ok = a.Serialize(ar) & w.Serialize(ar) & e.Serialize(ar);
    f.Close();
    if (made) s.Expect(ok == 1 && ReadFile(path) == bytes, "stored");
  });
  SweepOperation("string serialisation load", [&](Sweep& s) {
    DFile f;
    if (f.Open(stored.c_str(), "rb") != 1) return;
    DArchive ar(&f, DArchive::Load, 0);
    CCStringSerialize a("before");
    const bool had = a.GetPointer() != nullptr;
    const int ra = a.Serialize(ar);
    s.Expect(ra == 1 ? strcmp(a, std::string(40, 'z').c_str()) == 0 : strcmp(a, had ? "before" : "") == 0,
             "loaded whole or unchanged");
    if (ra != 1) return;  // the archive's position is past the record only when it loaded
    CWStringSerialize w;
    const int rw = w.Serialize(ar);
    s.Expect(rw == 1 ? w.Length() == 38 : w.Length() == 0, "wide loaded whole or unchanged");
    if (rw != 1) return;
    C8StringSerialize e;
    const int re = e.Serialize(ar);
    s.Expect(re == 1 ? strcmp(e, "an eight-bit string of some length") == 0 : e.Length() == 0, "8-bit");
    if (!s.failed()) s.Expect(ra == 1 && rw == 1 && re == 1, "all loaded");
  });
}

__attribute__((format(printf, 3, 4))) int Vformat(CCString& out, unsigned int limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = xvsnprintf(out, limit, format, args);
  va_end(args);
  return n;
}

TEST(InterfaceSweep, Formatter) {
  const std::string big(6000, 'b');
  SweepOperation("sprintfn with a long conversion", [&](Sweep& s) {
    std::vector<char> buf(8000, '#');
    const int n = sprintfn(buf.data(), static_cast<unsigned>(buf.size()), "<%s> %d %5.2f", big.c_str(), 42, 2.5);
    if (s.failed()) {
      s.Expect(n == -1, "-1 on failure");
      s.Expect(std::all_of(buf.begin(), buf.end(), [](char c) { return c == '#'; }), "the buffer not written");
    } else {
      s.Expect(n == 6011 && buf[6001] == '>' && strcmp(buf.data() + 6002, " 42  2.50") == 0, "formatted");
    }
  });
  SweepOperation("sprintfn ordinary formats", [](Sweep& s) {
    char buf[64];
    const int n = sprintfn(buf, sizeof buf, "%s=%d (%x) %.3e %c", "key", -17, 255u, 1234.5, 'z');
    s.Expect(n > 0 && strcmp(buf, "key=-17 (ff) 1.234e+03 z") == 0, "formatted");
  }, Allocates::kNever);
  SweepOperation("xvsnprintf", [&](Sweep& s) {
    CCString out;
    const int n = Vformat(out, 100000, "[%s|%ld]", big.c_str(), 123456789L);
    s.Expect(strlen(out) == out.Length(), "consistent");
    if (s.failed()) s.Expect(n == -1, "-1 on failure");
    else s.Expect(n == 6012 && out.Length() == 6012, "formatted");
  });
  SweepOperation("CCString FormatNVARGS with a long conversion", [&](Sweep& s) {
    CCString text;
    const int r = text.FormatNVARGS(1, "<%s>", big.c_str());
    s.Expect(text.Length() == strlen(text), "consistent");
    if (s.failed()) s.Expect(r == -1, "failure reported");
    else s.Expect(r == 0 && text.Length() == 6002, "formatted");
  });
  SweepOperation("xExpandStringArgs", [](Sweep& s) {
    CCString text("previous text");
    const int r = xExpandStringChecked(text, "File %1 not found in %2 (%1) %s", "a.txt", "C:\\dir", "z");
    if (r == 0) {
      s.Expect(strcmp(text, "File a.txt not found in C:\\dir (a.txt) z") == 0, "expanded");
    } else {
      s.Expect(s.failed() && r == -1 && strcmp(text, "") == 0, "-1 with the text empty");
    }
  });

  // The message cache keeps the files it read until it is destroyed, so each
  // run makes and destroys its own.
  qx::test::TempDir dir;
  const std::string messages = dir.File("messages.ini");
  ASSERT_TRUE(WriteFile(messages, "[errors]\r\nnotfound=File %1 not found in %2\r\n"));
  MessageStoreCleanup();
  SweepOperation("message strings", [&](Sweep& s) {
    if (MessageStoreStartup() == 0) {
      s.Expect(s.failed(), "start-up fails only when memory fails");
      return;
    }
    CCString text("previous");
    xGetFormatedMessageStringChecked(text, "errors", "notfound", "<default %1>", messages.c_str(), "a.txt", "C:\\d");
    const std::string got = static_cast<const char*>(text);
    if (!s.failed()) s.Expect(got == "File a.txt not found in C:\\d", "the message");
    else s.Expect(got == "File a.txt not found in C:\\d" || got == "<default a.txt>" || got.empty(),
                  "the message, its default, or empty when the expansion failed");
    MessageStoreCleanup();
  });
  ASSERT_EQ(1, MessageStoreStartup());
}

// --- Settings cache ----------------------------------------------------------------

// Settings are read and written through the cache; every run ends by
// emptying it, so that nothing it holds is counted as left alive.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { _IniCleanup(); }
  void TearDown() override { _IniCleanup(); }
  qx::test::TempDir dir_;
};

TEST_F(Settings, LoadAndWrite) {
  const std::string path = dir_.File("settings.ini");
  const std::string original = "[a]\r\nj=2\r\n\r\n[b]\r\nx=y\r\n\r\n";
  // The cache's table of files keeps its buckets: fill this file's first.
  ASSERT_TRUE(WriteFile(path, original));
  char warm[8];
  ASSERT_EQ(1u, xGetPrivateProfileString("b", "x", "", warm, sizeof warm, path.c_str()));
  _IniCleanup();
  SweepOperation("settings cache load", [&](Sweep& s) {
    ASSERT_TRUE(WriteFile(path, original));
    char buf[32] = "";
    const unsigned long n = xGetPrivateProfileString("b", "x", "<none>", buf, sizeof buf, path.c_str());
    if (!s.failed()) s.Expect(n == 1 && strcmp(buf, "y") == 0, "the value");
    else s.Expect((n == 1 && strcmp(buf, "y") == 0) || (n == 6 && strcmp(buf, "<none>") == 0), "value or default");
    // A file that could not be read is read again next time.
    char again[32] = "";
    const unsigned long m = xGetPrivateProfileString("b", "x", "<none>", again, sizeof again, path.c_str());
    s.Expect(m == 1 && strcmp(again, "y") == 0, "read again after a failure");
    CCDelimitedStringList sections;
    const unsigned long k = xGetPrivateProfileStringList(nullptr, nullptr, "", sections, path.c_str());
    s.Expect((k == 3 && Joined(sections) == "a|b") || s.failed(), "section names");
    _IniCleanup();
  });
  SweepOperation("settings numbers", [&](Sweep& s) {
    ASSERT_TRUE(WriteFile(path, original));
    const int r = xWritePrivateProfileInt("a", "n", -42, path.c_str());
    const int n = xGetPrivateProfileInt("a", "n", 7, path.c_str());
    s.Expect(r == 1 ? n == -42 || (n == 7 && s.failed()) : n == 7 || n == -42, "the number, or the default");
    if (!s.failed()) s.Expect(r == 1 && n == -42, "written and read");
    _IniCleanup();
  });
  SweepOperation("settings cache write", [&](Sweep& s) {
    ASSERT_TRUE(WriteFile(path, original));
    const int r = xWritePrivateProfileString("a", "k", "3", path.c_str());
    const std::string now = ReadFile(path);
    const std::string changed = "[a]\r\nj=2\r\nk=3\r\n\r\n[b]\r\nx=y\r\n\r\n";
    s.Expect(now == original || now == changed, "the file whole, old or new");
    s.Expect((r == 1) == (now == changed), "1 exactly when written");
    if (!s.failed()) s.Expect(r == 1, "success without failure");
    // What the cache reads back is what is on the disk or pending for it.
    char buf[8] = "";
    xGetPrivateProfileString("a", "k", "-", buf, sizeof buf, path.c_str());
    s.Expect(strcmp(buf, "3") == 0 || (r == 0 && strcmp(buf, "-") == 0), "read back");
    _IniCleanup();
  });
}

// The file the writer makes of `sections`: sections and keys in ascending
// order, CR LF line ends, an empty line after each section.
std::string Render(const std::map<std::string, std::map<std::string, std::string>>& sections) {
  std::string text;
  for (const auto& [name, keys] : sections) {
    text += "[" + name + "]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
    text += "\r\n";
  }
  return text;
}

TEST_F(Settings, JournalAndFlush) {
  const std::string path = dir_.File("journal.ini");
  ASSERT_TRUE(WriteFile(path, "[a]\r\nj=2\r\n\r\n[b]\r\nx=y\r\n\r\n"));
  char warm[8];
  ASSERT_EQ(1u, xGetPrivateProfileString("b", "x", "", warm, sizeof warm, path.c_str()));
  _IniCleanup();
  struct Change {
    const char* section;
    const char* key;
    const char* value;
  };
  const Change changes[] = {{"a", "k", "3"}, {"c", "z", "9"}, {"b", "w", "1"}, {"b", "x", nullptr}, {"a", "j", "5"}};
  SweepOperation("settings cache journal, replay and flush", [&](Sweep& s) {
    ASSERT_TRUE(WriteFile(path, "[a]\r\nj=2\r\n\r\n[b]\r\nx=y\r\n\r\n"));
    std::map<std::string, std::map<std::string, std::string>> model = {{"a", {{"j", "2"}}}, {"b", {{"x", "y"}}}};
    // Changes collect while disk access is off, then go out in one write.
    const int off = _IniDiskAccess(path.c_str(), 0);
    for (const Change& c : changes) {
      const int r = xWritePrivateProfileString(c.section, c.key, c.value, path.c_str());
      if (r != 1) continue;
      if (c.value != nullptr) model[c.section][c.key] = c.value;
      else model[c.section].erase(c.key);
    }
    const int on = _IniDiskAccess(path.c_str(), 1);
    s.Expect((off == 1 && on == 1) || s.failed(), "disk access switched");
    // A change that could not be written stays pending: once memory is
    // back, a flush writes every change that was taken.
    const int flushed = _IniFlush(path.c_str());
    s.Expect(flushed == 1, "flushed");
    s.Expect(ReadFile(path) == Render(model), "every change taken is in the file, and nothing else");
    _IniCleanup();
  });
}

// --- Scheduler ---------------------------------------------------------------------

TEST(InterfaceSweep, Scheduler) {
  SweepOperation("ListOfTimes AddTime, copy", [](Sweep& s) {
    ListOfTimes list;
    symbolic_time_rep r;
    r.time = time(nullptr) + 86400;
    r.rday = 1;
    r.shour = -1;
    const CBaseResult first = list.AddTime(r);
    r.time += 3600;
    const CBaseResult second = list.AddTime(r);
    for (CBaseResult x : {first, second})
      s.Expect(x == CBR_SUCCESS || (x == CBR_ERROR && list.GetState() == CBR_ERROR), "result");
    list.SetState(CBR_SUCCESS);
    ListOfTimes copy;
    copy = list;
    s.Expect(copy.GetState() == CBR_ERROR || copy.Size() == list.Size(), "a good copy is whole");
    if (!s.failed()) s.Expect(first == CBR_SUCCESS && second == CBR_SUCCESS && copy.Size() == 2, "all added");
  });

  // The service with its thread, its pool and its file in the executable's
  // directory: started, given a function, stopped (which writes the file).
  // The settings cache keeps its table of files once made: make it first.
  ASSERT_EQ(0, SchedulerStartup());
  SchedulerShutdown();
  _IniCleanup();
  const std::string file = World::Dir().File("scheduler.ini");
  ListOfTimes times;
  symbolic_time_rep rule;
  rule.time = time(nullptr) + 30 * 86400;
  ASSERT_EQ(CBR_SUCCESS, times.AddTime(rule));
  SweepOperation("scheduler add and file write", [&](Sweep& s) {
    unlink(file.c_str());
    if (SchedulerStartup() != 0) {
      s.Expect(s.failed() && SchedulerIsSchedulerRunning() == 0, "start fails only when memory fails");
      s.Expect(SchedulerStartup() == 0, "the next start works");
    }
    const CBaseResult r = SchedulerAdd("sweep:job", times);
    s.Expect(r == CBR_SUCCESS || r == CBR_ERROR, "Add result");
    const bool spent = s.failed();
    ListOfTimes out;
    ListOfTimes* got = SchedulerGetTimes("sweep:job", out);
    if (r == CBR_ERROR) s.Expect(got == nullptr, "a failed Add keeps nothing");
    if (r == CBR_SUCCESS && spent) s.Expect(got == &out && out.Size() == 1, "scheduled");
    const bool spentBeforeWrite = s.failed();
    SchedulerShutdown();
    const std::string text = ReadFile(file);
    if (r == CBR_SUCCESS && spentBeforeWrite)
      s.Expect(text.find("sweep:job.0") != std::string::npos, "the schedule written at shut-down");
    _IniCleanup();
  });
  SweepOperation("scheduler function registration", [&](Sweep& s) {
    unlink(file.c_str());
    if (SchedulerStartup() != 0) s.Expect(SchedulerStartup() == 0, "the next start works");
    void (*callback)(void*) = [](void*) {};
    const int added = SchedulerAddFunction("Sweep", "Job", callback);
    if (!s.failed()) s.Expect(added == 1, "registered");
    if (added == 1) {
      s.Expect(SchedulerAddFunction("sweep", "job", callback) == 0, "a key registers once");
      const int removed = SchedulerRemoveFunction("SWEEP", "JOB");
      s.Expect(removed == 1 || s.failed(), "removed");
      if (removed == 0) s.Expect(SchedulerRemoveFunction("sweep:job") == 1, "removed on a second try");
    }
    s.Expect(SchedulerRemoveFunction("sweep:job") == 0, "nothing left registered");
    if (s.failed())
      s.Expect(SchedulerAddFunction("sweep", "after", callback) == 1 && SchedulerRemoveFunction("sweep:after") == 1,
               "the table works on after a failure");
    SchedulerShutdown();
    _IniCleanup();
  });

  // A schedule of three functions, as the service writes it.
  unlink(file.c_str());
  ASSERT_EQ(0, SchedulerStartup());
  for (const char* key : {"sweep:one", "sweep:two", "sweep:three"}) ASSERT_EQ(CBR_SUCCESS, SchedulerAdd(key, times));
  SchedulerShutdown();
  _IniCleanup();
  const std::string schedule = ReadFile(file);
  ASSERT_NE(std::string::npos, schedule.find("sweep:three.0"));
  SweepOperation("scheduler start-up reading its file", [&](Sweep& s) {
    ASSERT_TRUE(WriteFile(file, schedule));
    const int started = SchedulerStartup();
    if (started != 0) s.Expect(SchedulerStartup() == 0, "the next start works");
    const bool spent = s.failed();
    int known = 0;
    ListOfTimes out;
    for (const char* key : {"sweep:one", "sweep:two", "sweep:three"}) known += SchedulerGetTimes(key, out) != nullptr;
    if (spent && !s.failed()) s.Expect(known == 3, "every function read");
    SchedulerShutdown();
    // The schedule written at shut-down never loses a function the file held.
    const std::string after = ReadFile(file);
    for (const char* key : {"sweep:one.0", "sweep:two.0", "sweep:three.0"})
      s.Expect(after.find(key) != std::string::npos, "no function lost from the file");
    _IniCleanup();
  });
  const auto listing = [](CCDelimitedStringList (&l)[10]) {
    return GetScheduledEventTimes("sweep:words", l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8], l[9],
                                  "%Y-%m-%d", "%H:%M", "en-us");
  };
  {
    // The listing's locale is opened once per process: open it first.
    ASSERT_EQ(0, SchedulerStartup());
    ASSERT_EQ(0, AddScheduledEvent("sweep:words", "March", "15", "9", "30", "2031", nullptr, "true", "Monthly"));
    CCDelimitedStringList l[10];
    ASSERT_EQ(SCHED_EVENT_OK, listing(l));
    SchedulerShutdown();
    _IniCleanup();
  }
  SweepOperation("scheduled events in words", [&](Sweep& s) {
    unlink(file.c_str());
    if (SchedulerStartup() != 0) s.Expect(SchedulerStartup() == 0, "the next start works");
    const int rc = AddScheduledEvent("sweep:words", "March", "15", "9", "30", "2031", nullptr, "true", "Monthly");
    const bool spent = s.failed();
    ListOfTimes out;
    const bool scheduled = SchedulerGetTimes("sweep:words", out) != nullptr;
    if (spent) s.Expect(rc == 0 ? scheduled : rc == 2 && !scheduled, "0 exactly when scheduled, else 2");
    else s.Expect(rc == 0, "scheduled");
    CCDelimitedStringList l[10];
    const Result listed = listing(l);
    if (scheduled && listed == SCHED_EVENT_OK) {
      for (const CCDelimitedStringList& one : l) s.Expect(one.Size() == 1, "one entry in every list");
      s.Expect(strcmp(l[0].Get(0), "March") == 0 && strcmp(l[7].Get(0), "Monthly") == 0, "the entries");
    } else if (scheduled) {
      s.Expect(listed == SCHED_EVENT_UNREADABLE && s.failed(), "unreadable only when memory fails");
    }
    SchedulerShutdown();
    _IniCleanup();
  });
  unlink(file.c_str());
}

// --- Graphics ----------------------------------------------------------------------

std::vector<uint8_t> PixelsOf(const GenericGraphic* g) {
  const unsigned char* p = GenericGraphicPixels(g);
  return std::vector<uint8_t>(p, p + static_cast<size_t>(g->width) * g->height);
}

TEST(InterfaceSweep, Graphics) {
  qx::test::TempDir dir;
  // A 30 x 20 image written by our own writer, read back by every reader.
  GenericGraphic* source = nullptr;
  ASSERT_EQ(0, AllocateGenericGraphic(&source, 30, 20, nullptr));
  std::unique_ptr<GenericGraphic, decltype(&free)> owner(source, &free);
  std::vector<uint8_t> px(600);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>((i * 7 + i / 30) % 16);
  memcpy(GenericGraphicPixels(source), px.data(), px.size());
  for (int i = 0; i < 768; ++i) source->palette[i] = static_cast<unsigned char>(i * 5);
  const std::string gif = dir.File("a.gif");
  {
    FILE* f = fopen(gif.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, ConvertGENToGIF_FILE(f, source, nullptr));
    ASSERT_EQ(0, fclose(f));
  }
  const std::string gifBytes = ReadFile(gif);
  const std::string bmp = dir.File("a.bmp");
  ASSERT_TRUE(WriteFile(bmp, bmpt::Simple(px, 30, 20, 8)));
  std::vector<uint8_t> iconPx(32 * 32);
  for (size_t i = 0; i < iconPx.size(); ++i) iconPx[i] = static_cast<uint8_t>(i % 16);
  const std::string ico = dir.File("i.ico");
  ASSERT_TRUE(WriteFile(ico, bmpt::IconFile({bmpt::IconImage(iconPx, [](unsigned r, unsigned c) { return r < 4 && c < 4; })})));

  SweepOperation("AllocateGenericGraphic", [](Sweep& s) {
    GenericTransparency t{0, 4};
    GenericGraphic* g = nullptr;
    const int rc = AllocateGenericGraphic(&g, 10, 10, &t);
    if (s.failed()) s.Expect(rc == 8 && g == nullptr && t.enabled == 0 && t.index == 4, "8, nothing touched");
    else s.Expect(rc == 0 && g != nullptr && t.enabled == 1, "made");
    free(g);
  });
  SweepOperation("GIF reader", [&](Sweep& s) {
    GenericGraphic* g = nullptr;
    const int rc = AllocateAndLoadGraphicsFile(gif.c_str(), &g, nullptr);
    if (s.failed()) s.Expect(rc == 8 && g == nullptr, "8, nothing handed out");
    else s.Expect(rc == 0 && g != nullptr && PixelsOf(g) == px, "loaded");
    free(g);
  });
  SweepOperation("GIF stream decoder", [&](Sweep& s) {
    std::vector<unsigned char> block(808 + 600);
    GenericGraphic* g = reinterpret_cast<GenericGraphic*>(block.data());
    FILE* in = fmemopen(const_cast<char*>(gifBytes.data()), gifBytes.size(), "rb");
    const int rc = UnpackGIFToGEN(in, g, nullptr);
    fclose(in);
    if (s.failed()) s.Expect(rc == 8, "8");
    else s.Expect(rc == 0 && PixelsOf(g) == px, "decoded");
  });
  SweepOperation("BMP reader", [&](Sweep& s) {
    GenericGraphic* g = nullptr;
    const int rc = AllocateAndLoadBMPFile(bmp.c_str(), &g, nullptr);
    if (s.failed()) s.Expect(rc == 8 && g == nullptr, "8, nothing handed out");
    else s.Expect(rc == 0 && g != nullptr && PixelsOf(g) == px, "loaded");
    free(g);
  });
  SweepOperation("ICO reader", [&](Sweep& s) {
    GenericTransparency t{0, 0};
    GenericGraphic* g = nullptr;
    const int rc = AllocateAndLoadICOFile(ico.c_str(), &g, &t);
    if (s.failed()) s.Expect(rc == 8 && g == nullptr, "8, nothing handed out");
    else s.Expect(rc == 0 && g != nullptr && g->width == 32 && t.enabled == 1 && t.index == 253, "loaded");
    free(g);
  });
  SweepOperation("GIF writer", [&](Sweep& s) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    const int rc = ConvertGENToGIF_FILE(out, source, nullptr);
    fclose(out);
    const std::string written(text, size);
    free(text);
    s.Expect(rc == 0 && written == gifBytes, "written");
  }, Allocates::kNever);
  SweepOperation("ConvertICOToGIF", [&](Sweep& s) {
    const std::string out = dir.File("i.gif");
    const std::string before = ReadFile(out);
    const int rc = ConvertICOToGIF(ico.c_str());
    if (s.failed()) s.Expect(rc == 0 || rc == 8 || rc == 2, "a documented result");
    else s.Expect(rc == 0, "converted");
    if (rc == 0) {
      const bool spent = s.failed();
      GenericGraphic* g = nullptr;
      const int loaded = AllocateAndLoadGIFFile(out.c_str(), &g, nullptr);
      s.Expect((loaded == 0 && g != nullptr && g->width == 32) || (!spent && loaded == 8), "a whole GIF");
      free(g);
    } else {
      s.Expect(ReadFile(out) == before || ReadFile(out).empty(), "the old GIF left as it was, or moved aside");
    }
  });
  SweepOperation("ClipGEN, MergeGENToGEN onto itself", [&](Sweep& s) {
    GenericGraphic* g = nullptr;
    const int rc = ClipGEN(source, &g, 1, 10, 1, 10);
    if (s.failed()) s.Expect(rc == 8 && g == nullptr, "8, nothing handed out");
    else s.Expect(rc == 0 && g != nullptr && g->width == 10, "clipped");
    if (g == nullptr) return;
    const bool spent = s.failed();
    const int merged = MergeGENToGEN(g, g, nullptr, nullptr, 2, 2);
    if (spent || !s.failed()) s.Expect(merged == 0, "pasted");
    else s.Expect(merged == 8, "8 without a temporary copy");
    free(g);
  });
}

TEST(InterfaceSweep, GraphicsComposition) {
  // Two images with different palettes and an icon, made before the sweep.
  auto make = [](unsigned w, unsigned h, unsigned seed) {
    GenericGraphic* g = nullptr;
    EXPECT_EQ(0, AllocateGenericGraphic(&g, w, h, nullptr));
    for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
      GenericGraphicPixels(g)[i] = static_cast<unsigned char>((i * seed) % 40);
    for (unsigned i = 0; i < 768; ++i) g->palette[i] = static_cast<unsigned char>(i * seed);
    return std::unique_ptr<GenericGraphic, decltype(&free)>(g, &free);
  };
  auto target = make(40, 30, 3), source = make(12, 9, 7);
  const std::vector<unsigned char> before(reinterpret_cast<unsigned char*>(target.get()),
                                          reinterpret_cast<unsigned char*>(target.get()) + 808 + 1200);
  SweepOperation("palette merge, paste, tint, highlight", [&](Sweep& s) {
    memcpy(target.get(), before.data(), before.size());
    GenericTransparency tt{0, 0}, st{1, 3};
    s.Expect(MergeGENToGEN(target.get(), source.get(), &tt, &st, 5, 5) == 0, "pasted");
    s.Expect(MergeGENToGENWithClip(target.get(), source.get(), &tt, &st, 1, 1, 0, 5, 0, 5) == 0, "clipped paste");
    s.Expect(CreateColorSafePalette(target.get(), &tt) == 0, "colour-safe");
    s.Expect(HighlightGraphic(target.get(), 255, 0, 0, 2, 2, 10, 10, 1) == 0, "highlighted");
    const int tinted = TintGraphic(target.get(), 20, 20, 20, 1, 0, 0, 4, 4);
    s.Expect(tinted == 0 || tinted == 2, "tinted");
    char reference[16] = "", column[8], row[8];
    s.Expect(ConvertCoorToString(70, 40, 10, reference, sizeof reference, column, sizeof column, row, sizeof row) == 0 &&
                 strcmp(reference, "H5") == 0,
             "cell reference");
  }, Allocates::kMaybe);
}

// --- Codecs ------------------------------------------------------------------------

TEST(InterfaceSweep, Codecs) {
  SweepOperation("HTMLizeCCString", [](Sweep& s) {
    CCString text("a<b & \"c\" > d, long enough to grow its buffer");
    if (text.GetPointer() == nullptr) return;
    const int rc = HTMLizeCCString(text);
    if (rc == 1) s.Expect(strcmp(text, "a&lt;b &amp; &quot;c&quot; &gt; d, long enough to grow its buffer") == 0, "escaped");
    else s.Expect(rc == 0 && strcmp(text, "a<b & \"c\" > d, long enough to grow its buffer") == 0, "unchanged");
    s.Expect(DeHTMLizeCCString(text) == 1 || s.failed(), "decoded");
  });
  SweepOperation("AddUrlMethod", [](Sweep& s) {
    char out[64] = "stale";
    char* rc = AddUrlMethod(out, "  host.example\\path", sizeof out);
    if (s.failed()) s.Expect(rc == nullptr && out[0] == '\0', "null, out empty");
    else s.Expect(rc == out && strcmp(out, "http://host.example/path") == 0, "completed");
  });
  SweepOperation("Base64, URL escaping, buffers", [](Sweep& s) {
    char enc[64], dec[64], url[64];
    s.Expect(EncodeBase64("some text!", enc, sizeof enc) == 0 && strcmp(enc, "c29tZSB0ZXh0IQ==") == 0, "encoded");
    s.Expect(DecodeBase64(enc, dec, sizeof dec) == 0 && strcmp(dec, "some text!") == 0, "decoded");
    s.Expect(URLizeString(url, "a b/c", sizeof url) == url && strcmp(url, "a%20b%2Fc") == 0, "escaped");
    s.Expect(strcmp(DeURLizeString(url), "a b/c") == 0, "unescaped");
    char buf[16] = "ab";
    s.Expect(StrCatIntoBuf(buf, "cdefghijklmnopqrstu", sizeof buf) == buf && strlen(buf) == 15, "bounded");
  }, Allocates::kNever);
  SweepOperation("DecodeBytesAsString on a CCString", [](Sweep& s) {
    CCString text("%41%42+%43");
    if (text.GetPointer() == nullptr) return;
    s.Expect(strcmp(DecodeBytesAsString(text), "AB+C") == 0 && text.Length() == 4, "decoded in place");
  });
}

// --- Tunnels -----------------------------------------------------------------------

std::string g_heard;
void Listener(const CCString& name, const CMessageInfo& message) {
  g_heard += std::string(name) + ":" + static_cast<const char*>(message) + ";";
}

TEST(InterfaceSweep, Tunnels) {
  // The registry is made and destroyed inside each run, so the tunnels it
  // keeps for its whole life are not counted as left alive.
  TunnelCleanup();
  const CCString name("jobs");
  SweepOperation("message tunnels", [&](Sweep& s) {
    g_heard.clear();
    if (TunnelStartup() == 0) {
      s.Expect(s.failed(), "start-up fails only when memory fails");
      TunnelCleanup();
      return;
    }
    int added = AddListenerToTunnel(name, Listener);
    s.Expect(added == 1 || s.failed(), "added");
    if (added == 0) added = AddListenerToTunnel(name, Listener);  // the failure was that request's alone
    s.Expect(added == 1, "added again");
    CMessageInfo message;
    const CBaseResult set = message.SetInfo(3, CCString("hello"));
    s.Expect(set == CBR_SUCCESS || (s.failed() && strcmp(message, "") == 0), "SetInfo: empty body on failure");
    const bool spent = s.failed();
    const int posted = AddMessageToTunnel(name, message);
    s.Expect(posted == 1, "posted");
    if (spent || !s.failed())
      s.Expect(g_heard == "jobs:" + std::string(static_cast<const char*>(message)) + ";", "delivered once");
    s.Expect(g_heard.size() <= 20, "never delivered twice");
    long version = 0;
    CCString text;
    const CBaseResult got = message.GetInfo(version, text);
    s.Expect(got == CBR_ERROR || (version == 3 && strcmp(text, message) == 0), "GetInfo");
    const unsigned char data[3] = {1, 0xAB, 0};
    CMessageInfo binary;
    const CBaseResult b = binary.SetInfo(1, data, 3);
    s.Expect(b == CBR_SUCCESS ? strcmp(binary, "01AB00") == 0 : strcmp(binary, "") == 0, "binary body");
    CMessageInfo copy(binary);
    s.Expect(strcmp(copy, binary) == 0 || strcmp(copy, "") == 0, "a copy: whole or empty");
    s.Expect(RemoveListenerFromTunnel(name, Listener) == 1, "removed");
    TunnelCleanup();
  });
  ASSERT_EQ(1, TunnelStartup());
}

// --- Threads -----------------------------------------------------------------------

void Count(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

TEST(InterfaceSweep, Threads) {
  SweepOperation("thread pool", [](Sweep& s) {
    ThreadPool* p = reinterpret_cast<ThreadPool*>(&p);
    if (_ThreadPoolInitialize(&p, 1, 3, 0, 0, 1, "sweep", __FILE__, __LINE__) != 1) {
      s.Expect(s.failed() && p == nullptr, "fails only when memory fails; handle cleared");
      return;
    }
    std::atomic<int> ran{0};
    int accepted = 0;
    for (int i = 0; i < 4; ++i) accepted += ThreadPoolRun(p, &Count, &ran);
    s.Expect(WaitUntil([&] { return ran.load() == accepted; }), "every accepted job runs");
    ThreadPoolCleanup(p, -1);
    s.Expect(ran.load() == accepted, "a refused job never runs");
    if (!s.failed()) s.Expect(accepted == 4, "all accepted");
  });
  SweepOperation("CThreadPool", [](Sweep& s) {
    std::atomic<int> ran{0};
    int accepted = 0;
    {
      CThreadPool pool(0, 2, 1);
      s.Expect(pool.initialised == 1 || s.failed(), "made");
      for (int i = 0; i < 3; ++i) accepted += pool.Run(&Count, &ran);
      s.Expect(WaitUntil([&] { return ran.load() == accepted; }), "every accepted job runs");
    }
    s.Expect(ran.load() == accepted, "a refused job never runs");
  });
  SweepOperation("mutex queue", [](Sweep& s) {
    MutexQueue q{};
    if (InitializeMutexQueue(&q) != 0) {
      s.Expect(s.failed() && q.lock == nullptr && q.items == nullptr, "nothing left behind");
      return;
    }
    int queued = 0;
    static int items[4];
    for (int& item : items) {
      const int rc = Producer(&q, &item);
      s.Expect(rc == 0 || rc == -1, "producer result");
      queued += rc == 0;
    }
    s.Expect(ConsumerNumQueued(&q) == queued, "count after a lost node");
    int consumed = 0;
    while (Consumer(&q, 0) != nullptr) ++consumed;
    s.Expect(consumed == queued, "a failed producer wakes nobody");
    CleanupMutexQueue(&q);
    CMutexQueue cq;
    if (cq.status != 0) {
      s.Expect(cq.status == 9 && cq.Producer(items) == 9, "an unusable queue refuses");
    } else {
      const int rc = cq.Producer(items);
      s.Expect(rc == 0 ? cq.Consumer(0) == items : rc == -1 && cq.numQueued() == 0, "class queue");
    }
  });
  SweepOperation("CVThread, CVThreadSem, CMultiThreaded, ThreadPoolUpdate", [](Sweep& s) {
    CVThread t([](void*) -> unsigned int { return 9; }, 0);
    const int created = t.Create(nullptr);
    unsigned long code = 0;
    if (created == 0) s.Expect(t.Join(0xFFFFFFFFul, &code) == 0 && code == 9, "joined");
    else s.Expect(created == -1 && t.Join(0, &code) == -1, "no thread held");
    CVThreadSem sem(0);
    if (sem.error == 0) s.Expect(sem.Up() == 0 && sem.Down(0) == 0, "semaphore");
    else s.Expect(sem.Up() == -1, "an unmade semaphore refuses");
    CMultiThreaded a;
    CMultiThreaded b(a);
    b.LockMT();
    b.UnlockMT();
    ThreadPool* p = nullptr;
    if (_ThreadPoolInitialize(&p, 0, 2, 0, 0, 1, "update", __FILE__, __LINE__) == 1) {
      std::atomic<int> ran{0};
      const int accepted = ThreadPoolRun(p, &Count, &ran);
      (void)ThreadPoolUpdate(p);
      s.Expect(WaitUntil([&] { return ran.load() == accepted; }), "an accepted job runs");
      ThreadPoolCleanup(p, -1);
    }
    if (!s.failed()) s.Expect(created == 0 && sem.error == 0, "all made");
  });
  SweepOperation("threads, semaphores, critical sections", [](Sweep& s) {
    VThreadHandle t = nullptr;
    const int rc = VThreadCreate(&t, [](void* a) -> unsigned int { return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(a)); },
                                 reinterpret_cast<void*>(7));
    s.Expect((rc == 0) == (t != nullptr) && (rc == 0 || rc == -1), "thread");
    unsigned int code = 0;
    if (rc == 0) s.Expect(VThreadJoin(&code, t) == 0 && code == 7, "joined");
    VThreadSemHandle sem = nullptr;
    const int sr = VThreadSemCreate(&sem, 1);
    s.Expect((sr == 0) == (sem != nullptr), "semaphore");
    if (sr == 0) s.Expect(VThreadSemDown(sem) == 0 && VThreadSemDelete(sem) == 0, "used");
    VThreadCritSecHandle cs = nullptr;
    const int cr = VThreadCritSecCreate(&cs);
    s.Expect((cr == 0) == (cs != nullptr), "critical section");
    VThreadCritSecEnter(cs);
    VThreadCritSecLeave(cs);
    VThreadCritSecDelete(cs);
    if (!s.failed()) s.Expect(rc == 0 && sr == 0 && cr == 0, "all made");
  });
}

// --- Files, paths, diagnostics, locale, scrambling, system, progress, frame -----------

TEST(InterfaceSweep, FilesAndPaths) {
  qx::test::TempDir dir;
  ASSERT_TRUE(WriteFile(dir.File("one.txt"), std::string(10000, 'x')));
  ASSERT_TRUE(WriteFile(dir.File("two.txt"), "two"));
  const std::string c = dir.path();
  SweepOperation("CCPath building", [](Sweep& s) {
    CCPath p("C:\\dir\\sub\\file.txt");
    p.Append("more\\x.y");
    p.AppendExtension(".bak");
    if (!s.failed()) s.Expect(strcmp(p.FullPath(), "C:\\dir\\sub\\file.txt\\more\\x.y.bak") == 0, "built");
  });
  const CCPath built("C:\\dir\\sub\\file.txt\\more\\x.y.bak");
  SweepOperation("CCPath GetDirectoryParts", [&](Sweep& s) {
    CCStringList parts;
    built.GetDirectoryParts(parts);
    const std::string all =
        "C:\\dir\\sub\\file.txt\\more\\x.y.bak|C:\\dir\\sub\\file.txt\\more\\|C:\\dir\\sub\\file.txt\\|"
        "C:\\dir\\sub\\|C:\\dir\\|C:\\";
    const CBaseResult state = parts.GetState();
    parts.SetState(CBR_SUCCESS);
    const std::string got = Joined(parts);
    if (state == CBR_SUCCESS) s.Expect(got == all, "every part");
    else s.Expect(state == CBR_ERROR && all.compare(0, got.size(), got) == 0, "the parts made so far");
  });
  SweepOperation("directory search, xMergePath, CreateSubDirs", [&](Sweep& s) {
    WIN32_FIND_DATAA data;
    HANDLE h = xFindFirstFile((c + "/*.txt").c_str(), &data);
    if (!s.failed()) s.Expect(h != INVALID_HANDLE_VALUE, "found");
    int found = 0;
    if (h != INVALID_HANDLE_VALUE) {
      do ++found;
      while (xFindNextFile(h, &data));
      xFindClose(h);
    }
    s.Expect(found == 0 || found == 2, "every match or a failed search");
    CCString merged("C:\\m");
    if (merged.Length() == 0) return;
    xMergePath(merged, "a file name long enough to need more room.txt");
    s.Expect(strcmp(merged, "C:\\m\\a file name long enough to need more room.txt") == 0 || strcmp(merged, "C:\\m") == 0,
             "merged or unchanged");
    s.Expect(CreateSubDirs((c + "\\m\\n\\f").c_str()) == 0, "created");
    char tmp[300];
    char* name = GenerateTempFilename(tmp, nullptr, nullptr, sizeof tmp);
    if (!s.failed()) s.Expect(name == tmp, "temporary name");
  });
  SweepOperation("opening, copying, rolling files", [&](Sweep& s) {
    FILE* f = FOpenWithTranslate((c + "\\new\\dir\\made.txt").c_str(), "w");
    if (f != nullptr) fclose(f);
    if (!s.failed()) s.Expect(f != nullptr, "opened with its directories");
    FILE* g = qxfsopen((c + "/two.txt").c_str(), "r", QX_SH_DENYWR, 0);
    if (!s.failed()) s.Expect(g != nullptr, "shared open");
    if (g != nullptr) fclose(g);
    const int copied = CopyFromFileToFile((c + "/one.txt").c_str(), (c + "/copy.txt").c_str(), QX_COPY_BINARY);
    if (!s.failed()) s.Expect(copied == 0, "copied");
    if (copied == 0) s.Expect(ReadFile(c + "/copy.txt") == std::string(10000, 'x'), "whole copy");
    FILE* r = FOpenRolling((c + "/roll.log").c_str(), "a", 4);
    if (r != nullptr) {
      fputs("a line\n", r);
      fclose(r);
    }
    if (!s.failed()) s.Expect(r != nullptr, "rolling open");
    s.Expect(FileCompare((c + "/one.txt").c_str(), (c + "/copy.txt").c_str()) == 1 || copied != 0 || s.failed(),
             "compared");
  });
  SweepOperation("paths in buffers and strings", [](Sweep& s) {
    char parts[QX_PARTS_SIZE];
    xSplitPath("C:\\dir\\file.txt", parts);
    char made[64];
    xMakePath(made, parts, sizeof made);
    s.Expect(strcmp(made, "C:\\dir\\file.txt") == 0, "split and made again");
    char fixed[64];
    const int rc = xFixPath(fixed, "C:\\a\\b\\..\\c\\.\\d", sizeof fixed);
    s.Expect(rc == 1 ? strcmp(fixed, "C:\\a\\c\\d") == 0 : s.failed() && rc == 0 && fixed[0] == '\0', "fixed, or 0 and empty");
    CCString slashes("a/b/c/a path long enough to be copied");
    if (slashes.Length() == 0) return;
    TranslateDirectorySlashes(slashes);
    s.Expect(strcmp(slashes, "a\\b\\c\\a path long enough to be copied") == 0, "translated in place");
  });
  SweepOperation("process critical section", [&](Sweep& s) {
    const int entered = EnterProcessCriticalSection((c + "/sweep.ini").c_str(), 0);
    if (!s.failed()) s.Expect(entered == 1, "entered");
    if (entered == 1) s.Expect(LeaveProcessCriticalSection((c + "/sweep.ini").c_str()) == 1, "left");
    struct stat st;
    s.Expect(stat((c + "/sweep.lck").c_str(), &st) != 0, "lock file removed");
  });
  SweepOperation("DDumpContext", [&](Sweep& s) {
    DFile f;
    if (f.Open((c + "/dump.txt").c_str(), "w") != 1) return;
    {
      DDumpContext dc(&f);
      dc << "text " << 42 << " " << 255u << "\n";
      unsigned char bytes[20];
      for (int i = 0; i < 20; ++i) bytes[i] = static_cast<unsigned char>(i);
      dc.HexDump("%p:", bytes, 20, 8);
      dc.Flush();
    }
    f.Close();
    const std::string text = ReadFile(c + "/dump.txt");
    s.Expect(text.find("text ") == 0, "dumped");
  }, Allocates::kMaybe);
  SweepOperation("DFile and DArchive", [&](Sweep& s) {
    DFile f;
    const int opened = f.SOpen((c + "/archive.bin").c_str(), "wb", QX_SH_DENYRW, 0);
    if (!s.failed()) s.Expect(opened == 1, "opened");
    if (opened != 1) return;
    DArchive ar(&f, DArchive::Store, 0);
    int i = 7;
    double d = 2.5;
    s.Expect(ar.Serialize(i) == 1 && ar.Serialize(d) == 1, "stored");
    s.Expect(f.Close() == 1, "closed");
  }, Allocates::kNever);
}

TEST(InterfaceSweep, DiagnosticsLocaleScramblingSystem) {
  _IniCleanup();
  const std::string log = World::Dir().File("trace.log");
  _qxlog("sweep", __FILE__, __LINE__, "warm-up\n");  // the category is written back once
  _IniCleanup();
  SweepOperation("trace line", [&](Sweep& s) {
    const std::string before = ReadFile(log);
    _qxlog("sweep", "dir/file.cpp", 12, "a trace line %d %s\n", 42, std::string(300, 'l').c_str());
    const std::string after = ReadFile(log);
    s.Expect(after.compare(0, before.size(), before) == 0, "earlier lines kept");
    const std::string added = after.substr(std::min(before.size(), after.size()));
    s.Expect(added.empty() || (added.find("a trace line 42 ") != std::string::npos && added.back() == '\n'),
             "a whole line or none");
    if (!s.failed()) s.Expect(!added.empty(), "traced");
    _IniCleanup();
  });
  SweepOperation("trace category and time", [](Sweep& s) {
    const int outputs = xTraceCategoryGet("sweep");
    s.Expect(outputs == QX_TRACE_LOG, "the category's outputs");
    CCString now("before");
    TraceCurrTime(now);
    s.Expect(now.Length() == 19 || strcmp(now, "before") == 0, "the time, or unchanged");
    _IniCleanup();
  });

  SweepOperation("trace log path", [&](Sweep& s) {
    const int set = xTraceLogfileSet("C:\\trace.log");
    if (!s.failed()) s.Expect(set == 1, "written");
    CCPath path;
    xTraceLogfileGet(path);
    s.Expect(strcmp(path.FullPath(), "C:\\trace.log") == 0 || s.failed(), "the log path");
    _IniCleanup();
  });

  struct tm day{};
  day.tm_year = 103;
  day.tm_mon = 0;
  day.tm_mday = 15;
  day.tm_hour = 12;
  char warm[64];
  (void)locale_strftime("en-us", warm, sizeof warm, "%Y-%m-%d", &day);  // opens the locale once
  _IniCleanup();
  SweepOperation("locale formatting and collation", [&](Sweep& s) {
    char out[64];
    const unsigned int n = locale_strftime("en-us", out, sizeof out, "%Y-%m-%d %B", &day);
    if (n == 0) s.Expect(s.failed(), "0 only when memory fails");
    else s.Expect(strcmp(out, "2003-01-15 January") == 0, "formatted");
    std::vector<unsigned short> a(300, 'a'), b(300, 'a');
    a.back() = 0;
    b[298] = 'b';
    b.back() = 0;
    s.Expect(locale_wcscoll(nullptr, a.data(), b.data()) < 0, "collated");
    s.Expect(locale_strcoll("en-us", "apple", "banana") < 0, "8-bit collation");
    char date[64];
    FormatTamoDate("en-us", date, sizeof date, "20030115", "%d.%m.%Y");
    s.Expect(strcmp(date, "15.01.2003") == 0 || strcmp(date, "") == 0 || strcmp(date, "20030115") == 0, "date");
    _IniCleanup();
  });

  const std::string events = World::Dir().File("events.log");
  const std::string store = World::Dir().File("registry");
  setenv("QXCOMMON_EVENTLOG_FILE", events.c_str(), 1);
  setenv("QXCOMMON_REGISTRY_DIR", store.c_str(), 1);
  SweepOperation("event source and record", [&](Sweep& s) {
    const std::string before = ReadFile(events);
    const int opened = EventLogOpen("Sweep", "Application", "sweep.dll", "sweep.cat");
    if (!s.failed()) s.Expect(opened == 1, "opened");
    const char* words[] = {"one", "two"};
    const int added = opened == 1 ? EventLogAddMessage(EVENTLOG_ERROR_TYPE, 7, 2, words) : 0;
    EventLogClose();
    const std::string after = ReadFile(events);
    s.Expect(after.compare(0, before.size(), before) == 0, "earlier records kept");
    const std::string record = after.substr(std::min(before.size(), after.size()));
    if (added == 1) s.Expect(record.size() > 20 && record.substr(19) == "\tSweep\terror\t7\tone two\n", "the record");
    else s.Expect(record.empty() && (opened == 0 || s.failed()), "no record, and only when memory fails");
    // The key's file is whole lines under its header, whatever failed.
    const std::string key = ReadFile(store + "/system%5Ccurrentcontrolset%5Cservices%5Ceventlog%5Capplication%5Csweep.key");
    s.Expect(key.empty() || (key.rfind("[SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Sweep]\n", 0) == 0 &&
                             key.back() == '\n'), "the key's file");
    if (!s.failed()) s.Expect(key.find("TypesSupported=dword:00000007\n") != std::string::npos &&
                              key.find("EventMessageFile=sz:sweep.dll\n") != std::string::npos, "the key's values");
  });
  unsetenv("QXCOMMON_EVENTLOG_FILE");
  unsetenv("QXCOMMON_REGISTRY_DIR");

  const std::string password = World::Dir().File("password.ini");
  char cypher[256];
  MakeKeyCypherStr("secret", cypher, sizeof cypher);
  ASSERT_TRUE(WriteFile(password, std::string("[qxcommon]\r\nPassword=") + cypher + "\r\n"));
  ASSERT_EQ(0, chmod(password.c_str(), 0600));
  setenv("QXCOMMON_PASSWORD_FILE", password.c_str(), 1);
  char warmPassword[64];
  ASSERT_EQ(1, GetGlobalPassword(warmPassword, sizeof warmPassword));  // the file's record, made once
  _IniCleanup();
  SweepOperation("key cyphers", [](Sweep& s) {
    char text[256], out[64];
    MakeKeyCypherStr("a password", text, sizeof text);
    GetPasswordFromKeyCypherStr(text, out, sizeof out);
    s.Expect(strcmp(out, "a password") == 0 && StrIsKeyCypher(text) == 1, "round trip");
  }, Allocates::kNever);
  SweepOperation("GetGlobalPassword", [](Sweep& s) {
    CCString pw("old");
    const int rc = GetGlobalPassword(pw);
    if (rc == 1) s.Expect(strcmp(pw, "secret") == 0, "the password");
    else s.Expect(s.failed() && strcmp(pw, "") == 0, "0 only when memory fails, emptied");
    _IniCleanup();
  });
  unsetenv("QXCOMMON_PASSWORD_FILE");

  SweepOperation("xSystem", [](Sweep& s) {
    const int rc = xSystem("sh -c 'exit 5'", 1);
    s.Expect(rc == (s.failed() ? -1 : 5), "the exit code, -1 when memory fails");
  });
  SweepOperation("pipes, libraries, host", [](Sweep& s) {
    FILE* p = xPopen("echo piped", "r");
    if (!s.failed()) s.Expect(p != nullptr, "opened");
    if (p != nullptr) {
      char line[32] = "";
      s.Expect(fgets(line, sizeof line, p) != nullptr && strcmp(line, "piped\n") == 0, "read");
      s.Expect(xPclose(p) == 0, "closed");
    }
    HMODULE lib = xLoadLibrary("libm.so.6");
    if (lib != nullptr) xFreeLibrary(lib);
    char os[128];
    s.Expect(xGetHostOS(os, sizeof os) == 0 && strncmp(os, "Linux", 5) == 0, "host");
  }, Allocates::kMaybe);
  SweepOperation("xGetModuleDirectory into a CCString", [](Sweep& s) {
    CCString d("unchanged");
    const DWORD n = xGetModuleDirectory(nullptr, d);
    const std::string want = World::Dir().path() + "/";
    std::string got = static_cast<const char*>(d);
    std::replace(got.begin(), got.end(), '\\', '/');
    if (n == 0) s.Expect(s.failed() && strcmp(d, "unchanged") == 0, "0 with the text unchanged");
    else s.Expect(got == want && n == World::Exe().size(), "the directory");
  });
}

TEST(InterfaceSweep, ProgressAndFrame) {
  FILE* sink = fopen("/dev/null", "w");
  ASSERT_NE(nullptr, sink);
  SweepOperation("AsciiProgressBarProxy stages", [&](Sweep& s) {
    AsciiProgressBarProxy bar(sink);
    int first[] = {50, 50};
    const bool set = bar.setStages(first, 2);
    int lengths[] = {10, 10};
    const bool measured = bar.setStageLengths(lengths, 2);
    s.Expect((set && measured) || s.failed(), "fails only when memory fails");
    s.Expect(bar.updateCurrentStage(5) && bar.displayNextStage(), "progress");
  });
  fclose(sink);

  // The library's own start-up, from nothing.
  Qxcommon_cleanup();
  const CCString tunnel("t");
  SweepOperation("Qxcommon_startup", [&](Sweep& s) {
    const int started = Qxcommon_startup();
    s.Expect(started == 1 || s.failed(), "fails only when memory fails");
    if (started == 0) {
      s.Expect(CreateMessageTunnel(tunnel) == 0, "nothing left running");
      s.Expect(Qxcommon_startup() == 1, "retried");
    }
    // Ready after a failure means the service coped with it and now works.
    const bool spent = s.failed();
    const int created = CreateMessageTunnel(tunnel);
    s.Expect(created == 1 || !spent, "running");
    Qxcommon_cleanup();
  });
  ASSERT_EQ(1, Qxcommon_startup());
}

}  // namespace
