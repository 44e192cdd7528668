// tests/progress/asciibar_test.cpp
#include <gtest/gtest.h>
#include <qxcommon/progress.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "progress/normalise.h"
#include "support/sweep.h"

namespace {

// Drives the text progress bar on an in-memory stream and judges it by the bytes drawn and by the
// state that Bar exposes. Stage shares are percentages of the whole, the position within a stage
// is scaled by that stage's length, and every full 2 percent draws one step. Stages and lengths
// are therefore set before updates can draw. NormaliseTo100, which turns arbitrary weights into
// such percentages, is also tested directly.
const std::string kScale = "0% |----|----|----|----|----|----|----|----|----|----| 100%\n   >";

// A bar on a memory stream, whose fields the tests can read.
class Bar : public AsciiProgressBarProxy {
 public:
  explicit Bar(FILE* f) : AsciiProgressBarProxy(f) {}
  // Null shares read as an empty list, which is how the tests recognise a bar without stages.
  std::vector<int> Shares() const { return shares ? std::vector<int>(shares, shares + shareCount) : std::vector<int>{}; }
  int Drawn() const { return drawn; }
};

class Stream {
 public:
  Stream() : f_(open_memstream(&buf_, &size_)) {}
  // The stream must be closed before the buffer is freed, because closing flushes and may still
  // update buf_.
  ~Stream() {
    if (f_ != nullptr) fclose(f_);
    free(buf_);
  }
  FILE* get() { return f_; }
  std::string text() {
    // buf_ and size_ are only up to date after a flush.
    fflush(f_);
    return std::string(buf_, size_);
  }
  // What was drawn after the scale: the number of 2-percent steps and
  // whether the bar ends complete.
  int Steps() {
    const std::string t = text().substr(kScale.size());
    int n = 0;
    // A step backs over the arrowhead and prints "->", three characters in all, so the search
    // resumes just after each match. The "\b=" of a finished bar is not counted.
    for (size_t i = 0; (i = t.find("\b->", i)) != std::string::npos; i += 3) ++n;
    return n;
  }

 private:
  char* buf_ = nullptr;
  size_t size_ = 0;
  // Must stay declared after buf_ and size_: members initialise in declaration order, and their
  // initialisers would otherwise run after open_memstream had taken their addresses.
  FILE* f_;
};

TEST(AsciiProgressBar, ScaleStagesAndCompletion) {
  Stream s;
  {
    Bar bar(s.get());
    EXPECT_EQ(kScale, s.text());
    int shares[] = {30, 70};
    int lengths[] = {10, 20};
    ASSERT_TRUE(bar.setStages(shares, 2));
    ASSERT_TRUE(bar.setStageLengths(lengths, 2));
    // Half of a 30 percent stage is 15 percent, which holds 7 whole steps; the odd percent draws
    // nothing yet.
    bar.updateCurrentStage(5);  // 15 percent
    EXPECT_EQ(7, s.Steps());
    bar.displayNextStage();
    bar.updateCurrentStage(10);  // 30 + 35 = 65 percent
    EXPECT_EQ(32, s.Steps());
    bar.updateCurrentStage(-10);  // never backwards
    EXPECT_EQ(32, s.Steps());
    bar.updateCurrentStage(1000000);  // never past 100
    EXPECT_EQ(50, s.Steps());
    EXPECT_EQ(100, bar.Drawn());
    bar.displayNextStage();  // last stage: complete again, "=" repeated
  }
  // Read after the inner block has destroyed the bar, so the comparison includes whatever its
  // destructor writes.
  const std::string t = s.text();
  EXPECT_EQ(kScale + [] {
    std::string steps;
    for (int i = 0; i < 50; ++i) steps += "\b->";
    return steps;
  }() + "\b=\b=\n", t);
}

TEST(AsciiProgressBar, ZeroLengthStagesAndMissingEntries) {
  Stream s;
  Bar bar(s.get());
  bar.updateCurrentStage(5);  // no stages yet: nothing drawn, no crash
  EXPECT_EQ(0, s.Steps());
  int shares[] = {20, 30, 50};
  ASSERT_TRUE(bar.setStages(shares, 3));
  int lengths[] = {0};  // fewer lengths than shares
  ASSERT_TRUE(bar.setStageLengths(lengths, 1));
  bar.updateCurrentStage(0);  // a stage of length 0 is complete at once
  EXPECT_EQ(10, s.Steps());
  // The first two shares add up to 20 + 30 = 50 percent, hence 25 steps.
  bar.displayNextStage();  // stage 2 has no length: complete
  EXPECT_EQ(25, s.Steps());
  bar.setCurrentStageLength(10);  // no length entry for this stage: ignored
  EXPECT_EQ(25, s.Steps());
  EXPECT_TRUE(bar.resetBar());
  EXPECT_EQ(0, bar.Drawn());
  EXPECT_TRUE(bar.Shares().empty());
  bar.updateCurrentStage(50);
  EXPECT_EQ(25, s.Steps());  // reset writes nothing and stages are gone
}

TEST(AsciiProgressBar, StageArgumentsAndLengthsAsShares) {
  Stream s;
  Bar bar(s.get());
  EXPECT_FALSE(bar.setStages(nullptr, 2));
  int one[] = {1};
  EXPECT_FALSE(bar.setStages(one, 0));
  EXPECT_FALSE(bar.setStageLengths(one, -1));
  int lengths[] = {1, 3};  // no shares yet: the lengths become the shares
  ASSERT_TRUE(bar.setStageLengths(lengths, 2));
  // The lengths total 4, so 1 and 3 become 25 and 75 percent.
  EXPECT_EQ((std::vector<int>{25, 75}), bar.Shares());
  EXPECT_TRUE(bar.setCancelEnabled(true));
  EXPECT_TRUE(bar.getCancelEnabled());
  // Enabling cancellation does not in itself cancel anything.
  EXPECT_FALSE(bar.isCancelled());
  EXPECT_TRUE(bar.setStatusMessage("ignored"));
}

TEST(NormaliseTo100, RoundsWithCarriesToAnExactTotal) {
  struct Row {
    std::vector<int> in, out;
  };
  // Each rounding error is carried into the next value. For three equal weights, 33.33 gives 33
  // and carries 0.33, the next 33.67 gives 34 and carries -0.33, and the last gives 33. A zero
  // total leaves the values at zero, as there is nothing to scale by.
  const Row rows[] = {
      {{1, 1, 1}, {33, 34, 33}},
      {{30, 70}, {30, 70}},
      {{1, 1, 1, 1, 1, 1}, {17, 16, 17, 17, 16, 17}},
      {{1, 1, 1, 1, 1, 1, 1}, {14, 15, 14, 14, 14, 15, 14}},
      {{0, 0}, {0, 0}},
      {{5}, {100}},
  };
  for (const Row& r : rows) {
    std::vector<int> v = r.in;
    qx::NormaliseTo100(v.data(), static_cast<int>(v.size()));
    SCOPED_TRACE(testing::Message() << "values " << r.in.size() << " starting " << r.in[0]);
    EXPECT_EQ(r.out, v);
  }
  // The total must be exact even where 100 does not divide evenly by the count.
  for (int n = 1; n <= 60; ++n) {
    std::vector<int> v(static_cast<size_t>(n), 7);
    qx::NormaliseTo100(v.data(), n);
    int total = 0;
    for (int x : v) total += x;
    EXPECT_EQ(100, total) << n << " equal shares";
  }
}

TEST(AsciiProgressBar, AllocationFailureKeepsTheEarlierStages) {
  Stream s;
  qx::test::SweepAllocationFailures([&](qx::test::Sweep& sweep) {
    // A new bar each time starts without stages. The stream is shared and its text accumulates, so
    // the checks look at the shares instead.
    Bar bar(s.get());
    int first[] = {50, 50};
    const bool set = bar.setStages(first, 2);
    int second[] = {1, 2, 3};
    // Replacing stages must be all or nothing: a failed call leaves the previous shares readable.
    const bool replaced = bar.setStages(second, 3);
    sweep.Expect(set || sweep.failed(), "setStages fails only when memory fails");
    if (set && !replaced) sweep.Expect(bar.Shares() == std::vector<int>({50, 50}), "old stages kept");
    // Weights 1, 2 and 3 are 16.67, 33.33 and 50 percent; rounding up to 17 carries -0.33, which
    // brings the second to 33.
    if (replaced) sweep.Expect(bar.Shares() == std::vector<int>({17, 33, 50}), "new stages");
  });
}

}  // namespace
