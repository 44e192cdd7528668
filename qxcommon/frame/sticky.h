// qxcommon/frame/sticky.h — the sticky-state rule every container follows.
//
//   1. A failed object refuses work: the operation returns the earlier failure.
//   2. Argument checks return CBR_INVALID_PARAMETER / CBR_NOT_FOUND and leave
//      the state alone: a bad argument does not poison the object.
//   3. A failure to obtain memory is recorded (CBR_ERROR) and returned.
//
// Only CBR_ERROR is ever recorded. Other codes from inner steps (an
// uncomputable table size is a bad argument) are returned unrecorded, so a
// caller's mistake never leaves the object refusing all later work.
#pragma once

#include <qxcommon/frame.h>

#include <utility>

namespace qx {

/// Runs `body` under the sticky-state rule of `owner`: when the owner already
/// failed, `body` is not run and the recorded failure is returned; a CBR_ERROR
/// from `body` is recorded.
template <class Body>
[[nodiscard]] inline CBaseResult Sticky(CBaseState& owner, Body&& body) {
  if (!owner.isValidState()) return owner.GetState();
  const CBaseResult r = std::forward<Body>(body)();
  if (r == CBR_ERROR) owner.SetState(CBR_ERROR);
  return r;
}

/// Records an allocation failure on `owner` and returns it.
inline CBaseResult RecordOutOfMemory(CBaseState& owner) noexcept {
  return owner.SetState(CBR_ERROR);
}

}  // namespace qx
