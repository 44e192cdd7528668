// tests/frame/validity_test.cpp
#include <gtest/gtest.h>
#include <qxcommon/frame.h>

#include <new>

#include "frame/sticky.h"

namespace {

// Pins down how an object recognises itself as alive and how it keeps a result state. Thing
// combines both bases, so one type serves the validity tests and the sticky-state test. Validity
// hangs on `self`, which must equal the object's own address: constructors set it, copies must not
// take over the source's, and destruction must spoil it. The state tests then show which results
// qx::Sticky stores and when it refuses to run an operation.
class Thing : public ValidityChecker, public CBaseState {
 public:
  int value = 0;
};

TEST(ValidityChecker, LiveNullAndDestroyedObjects) {
  Thing t;
  EXPECT_EQ(1, t.isValidObject());
  EXPECT_EQ(1, ValidityChecker::IsValid(&t));
  EXPECT_EQ(0, ValidityChecker::IsValid(nullptr));

  // Placement storage outlives the object, so reading it after the
  // destructor is well defined.
  alignas(Thing) unsigned char storage[sizeof(Thing)];
  Thing* p = ::new (storage) Thing;
  EXPECT_EQ(1, ValidityChecker::IsValid(p));
  p->~Thing();
  // Reading the storage as a ValidityChecker relies on that base lying at its start, so the order
  // of Thing's bases matters here.
  EXPECT_EQ(0, ValidityChecker::IsValid(reinterpret_cast<const ValidityChecker*>(storage)));
}

TEST(ValidityChecker, CopiesDesignateThemselves) {
  Thing a;
  Thing b(a);  // implicit copy constructor of a derived class
  EXPECT_EQ(1, b.isValidObject());
  // Copying the member as it stands would leave b.self pointing at `a`.
  EXPECT_EQ(&b, b.self);
  Thing c;
  c = a;  // assignment leaves the target's own address alone
  EXPECT_EQ(&c, c.self);
  EXPECT_EQ(1, c.isValidObject());
}

TEST(ValidityChecker, RawMemoryMoveInvalidates) {
  alignas(Thing) unsigned char from[sizeof(Thing)];
  alignas(Thing) unsigned char to[sizeof(Thing)];
  Thing* p = ::new (from) Thing;
  memcpy(to, from, sizeof(Thing));
  // The copied bytes still carry the address of `from`, which doesn't match `to`. No constructor
  // ran on `to`, so only `p` is destroyed.
  EXPECT_EQ(0, ValidityChecker::IsValid(reinterpret_cast<const ValidityChecker*>(to)));
  p->~Thing();
}

TEST(State, WordsAndResults) {
  CState s(7);
  EXPECT_EQ(7u, s.GetState());
  EXPECT_EQ(0, s.isValidState());
  CState z;
  EXPECT_EQ(1, z.isValidState());
  z = s;
  EXPECT_EQ(7u, z.GetState());

  CBaseState b;
  EXPECT_EQ(CBR_SUCCESS, b.GetState());
  for (CBaseResult r : {CBR_SUCCESS, CBR_ERROR, CBR_INVALID_PARAMETER, CBR_NOT_FOUND,
                        CBR_ALREADY_EXISTS, CBR_NO_ITERATOR_SLOT}) {
    // SetState hands back the value it stores, so a method can set its state and return it in one
    // statement.
    EXPECT_EQ(r, b.SetState(r));
    EXPECT_EQ(r, b.GetState());
    EXPECT_EQ(r == CBR_SUCCESS ? 1 : 0, b.isValidState());
  }
  // The values are part of the interface.
  EXPECT_EQ(0u, CBR_SUCCESS);
  EXPECT_EQ(5u, CBR_NO_ITERATOR_SLOT);
  EXPECT_EQ(4u, sizeof(CBaseResult));
}

TEST(StickyState, FirstAllocationFailureIsKeptUntilReset) {
  Thing t;
  int runs = 0;
  auto op = [&](CBaseResult r) {
    // `runs` counts real executions, which tells an operation that returned CBR_ERROR from one
    // that was never called.
    return qx::Sticky(t, [&] {
      ++runs;
      return r;
    });
  };
  EXPECT_EQ(CBR_INVALID_PARAMETER, op(CBR_INVALID_PARAMETER));  // a bad argument does not poison
  EXPECT_EQ(CBR_NOT_FOUND, op(CBR_NOT_FOUND));
  EXPECT_EQ(CBR_SUCCESS, t.GetState());
  EXPECT_EQ(CBR_ERROR, op(CBR_ERROR));
  EXPECT_EQ(CBR_ERROR, t.GetState());
  EXPECT_EQ(CBR_ERROR, op(CBR_SUCCESS));  // refused without running
  // Four operations were requested after the first failure is included with its refusal, but only
  // three ran: invalid parameter, not found and error.
  EXPECT_EQ(3, runs);
  // Resetting the state is what lets operations run again, and the next one brings `runs` to 4.
  t.SetState(CBR_SUCCESS);
  EXPECT_EQ(CBR_SUCCESS, op(CBR_SUCCESS));
  EXPECT_EQ(4, runs);
}

}  // namespace
