// tests/containers/list_test.cpp
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include <qxcommon/containers.h>

#include "frame/memory.h"
#include "support/counted_text.h"
#include "support/sweep.h"

namespace {

using qx::test::Counts;

// Owns string copies, so leaks and double frees show under the sweeps and
// sanitizers, and the counts must balance.
class Owning : public CBaseList {
 public:
  // iterators goes to the base as the number of iterators that can be attached at once; with the
  // default 0, every attempt is refused.
  explicit Owning(Counts& c, int iterators = 0) : CBaseList(iterators), counts(&c) {}
  // The base starts empty and is filled by assignment in the body. A virtual call made while the
  // base is still being constructed would reach CBaseList's own CopyData, not the override here.
  // counts is set before the body because CopyData uses it.
  Owning(const Owning& other) : CBaseList(), counts(other.counts) { *this = other; }
  // Only the base part is assigned, so the target keeps its own counts and fail_copies.
  Owning& operator=(const Owning& other) {
    CBaseList::operator=(other);
    return *this;
  }
  // Elements must go here, while calls to FreeData still reach this class; by the time the base
  // destructor runs, the override is out of reach.
  ~Owning() override { RemoveAll(); }

  void FailCopies(bool fail) { fail_copies = fail; }

 private:
  // Returning null signals a failed copy, which the list records as CBR_ERROR.
  void* CopyData(const void* data) override {
    if (fail_copies) return nullptr;
    return qx::test::CopyCountedText(data, *counts);
  }
  void FreeData(void* data) override { qx::test::FreeCountedText(data, *counts); }

  // Shared by the lists of one test and not owned, so it must outlive them. The tests therefore
  // close an inner block around the lists before comparing the totals.
  Counts* counts;
  bool fail_copies = false;
};

// Elements are one-letter strings; the contents read as a word.
std::string Contents(const CBaseList& l) {
  std::string s;
  for (int i = 0; i < l.Size(); ++i) {
    const char* p = static_cast<const char*>(l.Get(i));
    // Get returns null while the list is in a failed state, though Size still counts the elements.
    // A failed list holding "a" reads as "?", so tests reset the state before comparing contents.
    s += p != nullptr ? p : "?";
  }
  return s;
}

TEST(List, OperationsTable) {
  enum Op { kAdd, kAddHead, kAddTail, kReplace, kRemove, kRemoveHead, kRemoveTail, kRemoveAll };
  struct Row {
    Op op;
    int index;
    const char* data;
    CBaseResult result;
    const char* after;
  };
  // The rows run in order on one list, so each starts from the previous row's contents; inserting
  // or moving a row changes what the later ones must expect.
  const Row rows[] = {
      {kRemoveTail, 0, nullptr, CBR_NOT_FOUND, ""},
      {kRemoveHead, 0, nullptr, CBR_NOT_FOUND, ""},
      {kAddTail, 0, "a", CBR_SUCCESS, "a"},
      {kAddTail, 0, "b", CBR_SUCCESS, "ab"},
      {kAddTail, 0, "c", CBR_SUCCESS, "abc"},
      {kAdd, 10, "d", CBR_SUCCESS, "abcd"},  // beyond the end: appends
      {kRemoveTail, 0, nullptr, CBR_SUCCESS, "abc"},
      {kReplace, 1, "p", CBR_SUCCESS, "apc"},
      {kReplace, 3, "q", CBR_SUCCESS, "apcq"},  // at the end: appends
      {kReplace, 9, "r", CBR_SUCCESS, "apcqr"},
      {kReplace, -1, "x", CBR_INVALID_PARAMETER, "apcqr"},
      {kReplace, 0, nullptr, CBR_INVALID_PARAMETER, "apcqr"},
      {kAdd, -1, "x", CBR_INVALID_PARAMETER, "apcqr"},
      {kAdd, 0, nullptr, CBR_INVALID_PARAMETER, "apcqr"},
      {kAddHead, 0, "h", CBR_SUCCESS, "hapcqr"},
      {kAdd, 2, "i", CBR_SUCCESS, "haipcqr"},
      {kRemove, 7, nullptr, CBR_NOT_FOUND, "haipcqr"},
      {kRemove, -1, nullptr, CBR_NOT_FOUND, "haipcqr"},
      {kRemove, 3, nullptr, CBR_SUCCESS, "haicqr"},
      {kRemoveHead, 0, nullptr, CBR_SUCCESS, "aicqr"},
      {kRemoveAll, 0, nullptr, CBR_SUCCESS, ""},
      {kAddHead, 0, "z", CBR_SUCCESS, "z"},
  };
  Counts counts;
  {
    Owning l(counts);
    int step = 0;
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "step " << step++);
      CBaseResult got = CBR_SUCCESS;
      switch (r.op) {
        case kAdd: got = l.Add(r.index, r.data); break;
        case kAddHead: got = l.AddHead(r.data); break;
        case kAddTail: got = l.AddTail(r.data); break;
        case kReplace: got = l.Replace(r.index, r.data); break;
        case kRemove: got = l.Remove(r.index); break;
        case kRemoveHead: got = l.RemoveHead(); break;
        case kRemoveTail: got = l.RemoveTail(); break;
        case kRemoveAll: got = l.RemoveAll(); break;
      }
      EXPECT_EQ(r.result, got);
      EXPECT_EQ(r.after, Contents(l));
      EXPECT_EQ(l.Size(), l.Length());
      // Refused calls report their result without recording it. If CBR_NOT_FOUND from the first
      // row stuck, the later adds would be refused.
      EXPECT_EQ(CBR_SUCCESS, l.GetState());
      EXPECT_EQ(nullptr, l.Get(-1));
      EXPECT_EQ(nullptr, l.Get(l.Size()));
      // After "p" replaces "b", for example, five copies and two frees leave the three elements of
      // "apc".
      EXPECT_EQ(static_cast<long>(l.Size()), counts.copies - counts.frees);  // Replace freed the old one
    }
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(List, BaseListStoresTheCallersPointers) {
  CBaseList l;
  int a = 0, b = 0;
  ASSERT_EQ(CBR_SUCCESS, l.AddTail(&a));
  ASSERT_EQ(CBR_SUCCESS, l.AddHead(&b));
  EXPECT_EQ(&b, l.Get(0));
  EXPECT_EQ(&a, l.Get(1));
}

TEST(List, StickyStateAndFailedCopies) {
  Counts counts;
  {
    Owning l(counts);
    ASSERT_EQ(CBR_SUCCESS, l.AddTail("a"));
    // No room for the record: the copy already made is released.
    qx::testing::FailAllocationAt(2);  // 1: the copy, 2: the buffer growth
    EXPECT_EQ(CBR_ERROR, l.AddTail("b"));
    qx::testing::FailAllocationAt(0);
    EXPECT_EQ(CBR_ERROR, l.GetState());
    // "a" and "b" were both copied and "b" was freed again: 2 - 1 = 1.
    EXPECT_EQ(1, counts.copies - counts.frees);

    EXPECT_EQ(CBR_ERROR, l.AddTail("c"));
    EXPECT_EQ(CBR_ERROR, l.Replace(0, "c"));
    // In a failed state Remove answers CBR_NOT_FOUND even for an index that exists, and the
    // element stays.
    EXPECT_EQ(CBR_NOT_FOUND, l.Remove(0));
    EXPECT_EQ(nullptr, l.Get(0));
    EXPECT_EQ(1, l.Size());

    l.SetState(CBR_SUCCESS);
    EXPECT_EQ("a", Contents(l));
    l.FailCopies(true);
    EXPECT_EQ(CBR_ERROR, l.Replace(0, "r"));
    l.FailCopies(false);
    // The failed copy left CBR_ERROR behind, which would hide the element from Contents.
    l.SetState(CBR_SUCCESS);
    EXPECT_EQ("a", Contents(l));  // a failed replacement keeps the old element

    // Emptying works in any state, and ends (it is not a loop over Remove).
    ASSERT_EQ(CBR_SUCCESS, l.AddTail("b"));
    // Remove would take nothing out in this state, so a loop waiting for it to empty the list
    // would never finish. The destructor of Owning depends on RemoveAll working here too.
    l.SetState(CBR_ERROR);
    EXPECT_EQ(CBR_SUCCESS, l.RemoveAll());
    EXPECT_EQ(0, l.Size());
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(List, AssignmentAndCopies) {
  Counts counts;
  {
    Owning source(counts, 2);
    for (const char* s : {"a", "b", "c"}) ASSERT_EQ(CBR_SUCCESS, source.AddTail(s));

    Owning target(counts);
    ASSERT_EQ(CBR_SUCCESS, target.AddTail("x"));
    target = source;
    EXPECT_EQ("abc", Contents(target));
    EXPECT_NE(source.Get(0), target.Get(0));  // through the target's CopyData
    // The iterator capacity came along: two iterators can attach.
    {
      CBaseListIterator i1(target), i2(target);
      EXPECT_EQ(CBR_SUCCESS, i1.GetState());
      EXPECT_EQ(CBR_SUCCESS, i2.GetState());
    }

    Owning& alias = source;
    // An assignment that emptied its target before copying would lose the elements here.
    source = alias;
    EXPECT_EQ("abc", Contents(source));

    Owning copy(source);
    ASSERT_EQ(CBR_SUCCESS, source.RemoveHead());
    EXPECT_EQ("abc", Contents(copy));
    EXPECT_EQ("bc", Contents(source));

    // A failure already recorded stays; a failed source passes its state.
    Owning failed(counts);
    ASSERT_EQ(CBR_SUCCESS, failed.AddTail("f"));
    failed.SetState(CBR_ERROR);
    // The target has already failed, so it keeps both its state and its "f" although the source is
    // good.
    failed = copy;
    EXPECT_EQ(CBR_ERROR, failed.GetState());
    failed.SetState(CBR_SUCCESS);
    EXPECT_EQ("f", Contents(failed));
    failed.SetState(CBR_ERROR);
    Owning fine(counts);
    ASSERT_EQ(CBR_SUCCESS, fine.AddTail("g"));
    // Only the state crosses over; "g" is still there once the state is reset.
    fine = failed;
    EXPECT_EQ(CBR_ERROR, fine.GetState());
    fine.SetState(CBR_SUCCESS);
    EXPECT_EQ("g", Contents(fine));

    CBaseList plain;
    int v = 0;
    ASSERT_EQ(CBR_SUCCESS, plain.AddTail(&v));
    CBaseList plain_copy(plain);
    EXPECT_EQ(&v, plain_copy.Get(0));
    CBaseListIterator none(plain_copy);  // the default list has no slots
    EXPECT_EQ(CBR_NO_ITERATOR_SLOT, none.GetState());
  }
  EXPECT_EQ(counts.copies, counts.frees);
}

TEST(List, EveryAllocationFailureIsReportedAndLeaksNothing) {
  qx::test::SweepAllocationFailures([](qx::test::Sweep& s) {
    Counts counts;
    {
      Owning l(counts, 2);
      for (int i = 0; i < 12; ++i) {
        // The buffer lasts for one pass only, which works because the list stores its own copy.
        const char text[2] = {static_cast<char>('a' + i), 0};
        const CBaseResult r = l.Add(i % 3, text);
        // Once one Add fails the state sticks, so the later ones must fail the same way.
        s.Expect(r == CBR_SUCCESS || (r == CBR_ERROR && l.GetState() == CBR_ERROR), "Add");
      }
      (void)l.Replace(1, "r");
      (void)l.Remove(2);
      Owning copy(l);
      s.Expect(copy.GetState() != CBR_SUCCESS || copy.Size() == l.Size(), "a good copy is whole");
      CBaseListIterator it(copy);
      // Running to null matters for the count below: an iterator stopped on an element still holds
      // a copy of it.
      while (it.nextElement() != nullptr) {
      }
      // With no failure, 12 adds and one replacement make 13 copies, the replacement and the
      // removal free 2, and copying the list adds 11: 22 for two lists of 11.
      s.Expect(static_cast<long>(l.Size() + copy.Size()) == counts.copies - counts.frees, "owned once");
      // 12 adds less one removal; the size is checked only when nothing failed.
      s.Expect(s.failed() || l.Size() == 11, "all succeeded");
    }
    s.Expect(counts.copies == counts.frees, "copies balance frees");
  });
}

}  // namespace
