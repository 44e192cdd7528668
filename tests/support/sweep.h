// tests/support/sweep.h — allocation-failure sweeps.
#pragma once

#include <functional>

namespace qx::test {

/// What a sweep body reports back: a broken expectation at one failure point.
class Sweep {
 public:
  /// The allocation (1-based) made to fail in this run.
  long failing() const { return failing_; }
  /// True once the armed allocation has failed in this run; a run in which
  /// it never does is the last one, and every allocation in it succeeded.
  bool failed() const;
  /// Records a failure of `ok`, with the failing allocation in the message.
  void Expect(bool ok, const char* what = "expectation");

 private:
  friend void SweepAllocationFailures(const std::function<void(Sweep&)>& body, long limit);
  long failing_ = 0;
};

/// Runs `body` with allocation 1, 2, 3 ... failing, until a run makes fewer
/// allocations than the failure point (so that last run saw no failure).
/// Each run must leave no block of the library's allocator alive, and every
/// expectation must hold. Stops after `limit` failure points.
void SweepAllocationFailures(const std::function<void(Sweep&)>& body, long limit = 100000);

}  // namespace qx::test
