// tests/support/sweep.cpp
#include "support/sweep.h"

#include <gtest/gtest.h>

#include "frame/memory.h"

namespace qx::test {

// Reruns a test body with a later allocation failing each time, checking after each run that no
// counted block is left alive. The sweep ends well at the first run whose armed failure is never
// reached: a body making three allocations runs four times.
bool Sweep::failed() const { return qx::testing::AllocationFailureDelivered(); }

void Sweep::Expect(bool ok, const char* what) {
  if (!ok) ADD_FAILURE() << what << " (allocation " << failing_ << " failing)";
}

void SweepAllocationFailures(const std::function<void(Sweep&)>& body, long limit) {
  Sweep s;
  for (long n = 1; n <= limit; ++n) {
    s.failing_ = n;
    qx::testing::StartCountingBlocks();
    qx::testing::FailAllocationAt(n);
    body(s);
    const bool delivered = qx::testing::AllocationFailureDelivered();
    qx::testing::FailAllocationAt(0);
    const long live = qx::testing::StopCountingBlocks();
    if (delivered) {
      EXPECT_EQ(0, live) << "blocks left alive with allocation " << n << " failing";
    } else {
      EXPECT_EQ(0, live) << "blocks left alive with nothing failing";
      return;  // the body made fewer than n allocations: the sweep is complete
    }
    // A fatal failure only returns from the function that raised it, so the loop has to stop
    // itself.
    if (::testing::Test::HasFatalFailure()) return;
  }
  ADD_FAILURE() << "the sweep reached its limit of " << limit << " failure points";
}

}  // namespace qx::test
