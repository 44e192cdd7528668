// qxcommon/containers/primes.h — bucket counts for the hash table.
#pragma once

namespace qx {

/// The largest prime not above `n`, by a sieve of Eratosthenes over one byte
/// per number (allocated for the call). `n` itself for n below 2; -1 when the
/// sieve's work area cannot be allocated.
[[nodiscard]] int LargestPrimeAtMost(int n) noexcept;

/// The first prime above `floor` found by trying the largest prime at most
/// `target`, then raising `target` by a tenth (at least 1) until one is.
/// -1 when the sieve's work area cannot be allocated; -2 when the search would
/// pass INT_MAX.
[[nodiscard]] int NextTableSize(int target, int floor) noexcept;

}  // namespace qx
