// tests/containers/listiterator_test.cpp
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/counted_text.h"

namespace {

using qx::test::Counts;

// Hands out string copies, so an iterator that leaks or double-frees its
// current copy shows under the sanitizers and in the counts.
class Owning : public CBaseList {
 public:
  explicit Owning(Counts& c, int iterators) : CBaseList(iterators), counts(&c) {}
  ~Owning() override { RemoveAll(); }
  bool fail_copies = false;

 private:
  void* CopyData(const void* data) override {
    if (fail_copies) return nullptr;
    return qx::test::CopyCountedText(data, *counts);
  }
  void FreeData(void* data) override { qx::test::FreeCountedText(data, *counts); }
  Counts* counts;
};

std::string Next(CBaseListIterator& it) {
  const char* p = static_cast<const char*>(it.nextElement());
  return p != nullptr ? p : "-";
}

void Fill(CBaseList& l, const char* letters) {
  for (const char* c = letters; *c; ++c) {
    const char s[2] = {*c, 0};
    ASSERT_EQ(CBR_SUCCESS, l.AddTail(s));
  }
}

TEST(ListIterator, WalksHeadToTailAndRestarts) {
  Counts counts;
  {
    Owning l(counts, 2);
    Fill(l, "abc");
    CBaseListIterator it(l);
    ASSERT_EQ(CBR_SUCCESS, it.GetState());
    std::string walk;
    for (int i = 0; i < 6; ++i) walk += Next(it);
    EXPECT_EQ("abc---", walk);  // null at the end, and on every later call
    it.restart();
    EXPECT_EQ("a", Next(it));
    EXPECT_EQ(1, counts.copies - counts.frees - 3);  // the iterator holds one copy
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(ListIterator, StaysInStepWithChangesToTheList) {
  struct Row {
    const char* name;
    const char* list;
    int steps;                            // elements returned before the change
    std::function<void(CBaseList&)> change;
    const char* rest;                     // what the walk returns afterwards
    const char* after;                    // the list afterwards
  };
  const Row rows[] = {
      {"remove the current", "abc", 2, [](CBaseList& l) { l.Remove(1); }, "c", "ac"},
      {"remove before", "abcd", 3, [](CBaseList& l) { l.Remove(0); }, "d", "bcd"},
      {"remove after", "abcd", 2, [](CBaseList& l) { l.Remove(3); }, "c", "abc"},
      {"remove the head before starting", "abc", 0, [](CBaseList& l) { l.Remove(0); }, "bc", "bc"},
      {"insert before", "abc", 2, [](CBaseList& l) { l.AddHead("x"); }, "c", "xabc"},
      {"insert at the current", "abc", 2, [](CBaseList& l) { l.Add(1, "x"); }, "c", "axbc"},
      {"insert right after", "abc", 2, [](CBaseList& l) { l.Add(2, "x"); }, "xc", "abxc"},
      {"replace before", "abc", 3, [](CBaseList& l) { l.Replace(1, "p"); }, "", "apc"},
      {"replace the next", "abc", 1, [](CBaseList& l) { l.Replace(1, "p"); }, "pc", "apc"},
      {"append after the end", "ab", 3, [](CBaseList& l) { l.AddTail("z"); }, "", "abz"},
      {"empty", "abc", 2, [](CBaseList& l) { l.RemoveAll(); }, "", ""},
      {"empty and refill", "abc", 2, [](CBaseList& l) { l.RemoveAll(); Fill(l, "xy"); }, "xy", "xy"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Counts counts;
    {
      Owning l(counts, 1);
      Fill(l, r.list);
      CBaseListIterator it(l);
      for (int i = 0; i < r.steps; ++i) (void)it.nextElement();
      r.change(l);
      std::string rest;
      for (std::string s = Next(it); s != "-"; s = Next(it)) rest += s;
      EXPECT_EQ(r.rest, rest);
      std::string after;
      for (int i = 0; i < l.Size(); ++i) after += static_cast<const char*>(l.Get(i));
      EXPECT_EQ(r.after, after);
    }
    EXPECT_EQ(counts.copies, counts.frees);
  }
}

TEST(ListIterator, SlotsAreTakenAndGivenBack) {
  CBaseList l(1);
  int v = 0;
  ASSERT_EQ(CBR_SUCCESS, l.AddTail(&v));
  {
    auto* first = qx::New<CBaseListIterator>(l);
    CBaseListIterator second(l);
    EXPECT_EQ(CBR_SUCCESS, first->GetState());
    EXPECT_EQ(CBR_NO_ITERATOR_SLOT, second.GetState());
    EXPECT_EQ(nullptr, second.nextElement());
    qx::Delete(first);
    CBaseListIterator third(l);
    EXPECT_EQ(CBR_SUCCESS, third.GetState());
    EXPECT_EQ(&v, third.nextElement());
  }
  CBaseList none;
  CBaseListIterator refused(none);
  EXPECT_EQ(CBR_NO_ITERATOR_SLOT, refused.GetState());
  CBaseList failed(2);
  failed.SetState(CBR_ERROR);
  CBaseListIterator on_failed(failed);
  EXPECT_EQ(CBR_ERROR, on_failed.GetState());
  CBaseList zero(0);
  CBaseListIterator on_zero(zero);
  EXPECT_EQ(CBR_NO_ITERATOR_SLOT, on_zero.GetState());
}

TEST(ListIterator, AFailedIteratorStillGivesItsSlotBack) {
  CBaseList l(1);
  CBaseList other(1);
  {
    CBaseListIterator attached(l);
    CBaseListIterator unattached(other);  // takes other's slot ...
    CBaseListIterator refused(other);     // ... so this one is not attached
    attached = refused;                   // the source has failed: its state comes along
    EXPECT_EQ(CBR_NO_ITERATOR_SLOT, attached.GetState());
  }  // attached must empty l's slot although its state is not CBR_SUCCESS
  CBaseListIterator again(l);
  EXPECT_EQ(CBR_SUCCESS, again.GetState());
  int v = 0;
  ASSERT_EQ(CBR_SUCCESS, l.AddHead(&v));  // would write into the dead iterator otherwise
  ASSERT_EQ(CBR_SUCCESS, l.Remove(0));
}

TEST(ListIterator, AnUnattachedIteratorYieldsNothingEvenAfterAReset) {
  CBaseList none;
  CBaseListIterator it(none);
  it.restart();
  it.SetState(CBR_SUCCESS);
  EXPECT_EQ(nullptr, it.nextElement());
  EXPECT_EQ(nullptr, it.nextElement());
}

TEST(ListIterator, AssignmentAndCopiesTakeSlotsOfTheirOwn) {
  Counts counts;
  {
    Owning l(counts, 3);
    Fill(l, "abc");
    CBaseListIterator a(l);
    EXPECT_EQ("a", Next(a));
    CBaseListIterator b(a);  // same list, own slot, same position
    EXPECT_EQ(CBR_SUCCESS, b.GetState());
    EXPECT_EQ("b", Next(b));
    EXPECT_EQ("b", Next(a));
    CBaseListIterator& alias = a;
    a = alias;
    EXPECT_EQ("c", Next(a));

    Owning m(counts, 1);
    Fill(m, "xy");
    CBaseListIterator c(m);
    EXPECT_EQ("x", Next(c));
    c = b;  // leaves m's slot, takes l's third slot
    EXPECT_EQ("c", Next(c));
    CBaseListIterator d(m);
    EXPECT_EQ(CBR_SUCCESS, d.GetState());  // m's slot is free again
    EXPECT_EQ("x", Next(d));

    // No slot left: the assigned iterator is not attached and yields nothing.
    CBaseListIterator e(d);
    EXPECT_EQ(CBR_NO_ITERATOR_SLOT, e.GetState());
    EXPECT_EQ(nullptr, e.nextElement());

    // From an unattached source that has not failed.
    CBaseListIterator g(l);  // not attached either: l is full
    g.SetState(CBR_SUCCESS);
    b = g;
    EXPECT_EQ(CBR_INVALID_PARAMETER, b.GetState());
    // A failed iterator ignores assignments.
    b = a;
    EXPECT_EQ(CBR_INVALID_PARAMETER, b.GetState());
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(ListIterator, OwnsTheCopiesItHandsOut) {
  Counts counts;
  {
    Owning l(counts, 1);
    Fill(l, "abc");
    const long stored = counts.copies;
    CBaseListIterator it(l);
    const void* first = it.nextElement();
    EXPECT_NE(l.Get(0), first);  // a copy, not the stored pointer
    EXPECT_EQ(stored + 1, counts.copies);
    (void)it.nextElement();  // releases the first copy
    EXPECT_EQ(stored + 2, counts.copies);
    EXPECT_EQ(1, counts.copies - stored - counts.frees);
    l.fail_copies = true;
    EXPECT_EQ(nullptr, it.nextElement());
    EXPECT_EQ(CBR_ERROR, it.GetState());  // not mistaken for the end
    EXPECT_EQ(nullptr, it.nextElement());
    l.fail_copies = false;
    it.SetState(CBR_SUCCESS);
    EXPECT_EQ("c", Next(it));  // the element whose copy failed comes again
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(ListIterator, ListAssignedOrDestroyedUnderAnIterator) {
  Counts counts;
  {
    Owning small(counts, 1);
    Fill(small, "xy");
    Owning big(counts, 4);
    Fill(big, "abcd");
    CBaseListIterator it(big);
    EXPECT_EQ("a", Next(it));
    big = small;  // a smaller table: the iterator is let go, not written past
    EXPECT_EQ(nullptr, it.nextElement());
    CBaseListIterator fresh(big);
    EXPECT_EQ("x", Next(fresh));
  }
  EXPECT_EQ(counts.copies, counts.frees);

  auto* l = qx::New<CBaseList>(1);
  int v = 0;
  ASSERT_EQ(CBR_SUCCESS, l->AddTail(&v));
  CBaseListIterator orphan(*l);
  EXPECT_EQ(&v, orphan.nextElement());
  qx::Delete(l);
  EXPECT_EQ(nullptr, orphan.nextElement());
  orphan.restart();
  EXPECT_EQ(nullptr, orphan.nextElement());
}

}  // namespace
