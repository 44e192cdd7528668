// qxcommon/progress/asciibar.cpp
//
// Output, byte for byte:
//   scale   "0% |----|----|----|----|----|----|----|----|----|----| 100%\n   >"
//   2%      "\b->"  (the marker moves one place right)
//   done    "\b="   written after every draw that leaves the bar at 100%
//
// Invalid input:
//   - progress before any stages: nothing is drawn
//   - a stage beyond the shares or lengths given: share 0, length 0 (complete)
//   - huge advances or tiny lengths: the percentage is clamped before it is
//     rounded, the position saturates, and the bar never passes 100%
#include <qxcommon/progress.h>

#include <limits.h>
#include <math.h>
#include <string.h>

#include "frame/memory.h"
#include "progress/normalise.h"

ProgressBarProxy::~ProgressBarProxy() = default;

// The three spaces put the first '>' under the scale's opening '|'. The cursor must stay just
// after that marker, because each later draw starts with a backspace over it.
AsciiProgressBarProxy::AsciiProgressBarProxy(FILE* stream)
    : out(stream != nullptr ? stream : stdout),
      stagesSet(false),
      cancelEnabled(false),
      cancelled(false),
      shares(nullptr),
      shareCount(-1),
      lengths(nullptr),
      lengthCount(-1),
      currentStage(0),
      position(0),
      drawn(0) {
  fprintf(out, "0%% |----|----|----|----|----|----|----|----|----|----| 100%%\n   %c", '>');
  fflush(out);
}

// Ends the bar's unfinished line. The stream is flushed but not closed, so it stays the caller's.
AsciiProgressBarProxy::~AsciiProgressBarProxy() {
  fputc('\n', out);
  fflush(out);
  qx::Free(shares);
  qx::Free(lengths);
}

bool AsciiProgressBarProxy::setCancelEnabled(bool enabled) {
  cancelEnabled = enabled;
  return true;
}

bool AsciiProgressBarProxy::getCancelEnabled() { return cancelEnabled; }

bool AsciiProgressBarProxy::isCancelled() { return false; }

bool AsciiProgressBarProxy::setStatusMessage(const char*) { return true; }

namespace {

// The caller owns the block and must pass a positive count; null means the allocation failed.
int* CopyInts(const int* from, int count) {
  int* to = static_cast<int*>(qx::Malloc(sizeof(int) * static_cast<size_t>(count)));
  if (to != nullptr) memcpy(to, from, sizeof(int) * static_cast<size_t>(count));
  return to;
}

}  // namespace

bool AsciiProgressBarProxy::setStages(int* const values, int count) {
  if (values == nullptr || count <= 0) return false;
  int* new_shares = CopyInts(values, count);
  int* new_lengths = static_cast<int*>(qx::Malloc(sizeof(int) * static_cast<size_t>(count)));
  // Both blocks must exist before the old ones go, so a failed call leaves the bar's stages as
  // they were.
  if (new_shares == nullptr || new_lengths == nullptr) {
    qx::Free(new_shares);
    qx::Free(new_lengths);
    return false;
  }
  qx::NormaliseTo100(new_shares, count);
  // With length 1, a single advance of 1 completes a stage until a real length is set.
  for (int i = 0; i < count; ++i) new_lengths[i] = 1;
  qx::Free(shares);
  qx::Free(lengths);
  shares = new_shares;
  shareCount = count;
  lengths = new_lengths;
  lengthCount = count;
  stagesSet = true;
  return true;
}

bool AsciiProgressBarProxy::setStageLengths(int* const values, int count) {
  if (values == nullptr || count <= 0) return false;
  int* new_lengths = CopyInts(values, count);
  if (new_lengths == nullptr) return false;
  // With no shares set yet, the lengths also serve as weights, so longer stages get more of the
  // bar. Shares already set are kept.
  if (shares == nullptr) {
    int* new_shares = CopyInts(values, count);
    if (new_shares == nullptr) {
      qx::Free(new_lengths);
      return false;
    }
    qx::NormaliseTo100(new_shares, count);
    shares = new_shares;
    shareCount = count;
  }
  qx::Free(lengths);
  lengths = new_lengths;
  lengthCount = count;
  stagesSet = true;
  return true;
}

bool AsciiProgressBarProxy::setCurrentStageLength(int length) {
  if (lengths != nullptr && currentStage < lengthCount) {
    lengths[currentStage] = length;
    // An advance of 0 redraws the same position against the new length.
    updateCurrentStage(0);
  }
  return true;
}

bool AsciiProgressBarProxy::updateCurrentStage(int advance) {
  // Saturate rather than overflow: a caller's units may be large.
  const long long moved = static_cast<long long>(position) + advance;
  position = moved > INT_MAX ? INT_MAX : moved < INT_MIN ? INT_MIN : static_cast<int>(moved);
  if (shares == nullptr) return true;

  // Finished stages count with their whole share. With shares 60 and 40, stage 1 at position 50 of
  // 200 gives 60 + 50/200 * 40 = 70.
  int base = 0;
  for (int i = 0; i < currentStage && i < shareCount; ++i) base += shares[i];
  const int share = currentStage < shareCount ? shares[currentStage] : 0;
  const int length = lengths != nullptr && currentStage < lengthCount ? lengths[currentStage] : 0;
  float percent = length != 0
                      ? static_cast<float>(base) + static_cast<float>(position) / static_cast<float>(length) *
                                                       static_cast<float>(share)
                      : static_cast<float>(base + share);
  // The clamp must come before the cast in DrawTo's argument, since converting a float outside
  // int's range is undefined.
  if (!(percent >= -1.0f)) percent = -1.0f;  // also catches NaN
  if (percent > 101.0f) percent = 101.0f;
  DrawTo(static_cast<int>(floorf(percent + 0.5f)));
  return true;
}

bool AsciiProgressBarProxy::displayNextStage() {
  position = 0;
  // The stage left behind now counts in full, even if it ended early. The last stage stays current
  // and the bar is filled instead.
  if (currentStage + 1 < shareCount) {
    ++currentStage;
    updateCurrentStage(0);
  } else {
    DrawTo(100);
  }
  return true;
}

bool AsciiProgressBarProxy::resetBar() {
  stagesSet = false;
  cancelEnabled = false;
  cancelled = false;
  qx::Free(shares);
  qx::Free(lengths);
  // Nulling the pointers keeps the destructor from freeing them again, and counts of -1 make every
  // stage index out of range.
  shares = lengths = nullptr;
  shareCount = lengthCount = -1;
  currentStage = position = drawn = 0;
  return true;
}

// The marker never moves back, and drawn stays even, so it lands exactly on 100. From 70, a
// percent of 71 draws nothing and 72 draws one step.
void AsciiProgressBarProxy::DrawTo(int percent) {
  while (drawn < 100 && percent - drawn >= 2) {
    fputs("\b->", out);
    fflush(out);
    drawn += 2;
  }
  if (drawn == 100) {
    fputs("\b=", out);
    fflush(out);
  }
}
