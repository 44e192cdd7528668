// qxcommon/include/qxcommon/progress.h
//
// Progress reporting: long operations report progress in stages through
// ProgressBarProxy, whatever displays it; AsciiProgressBarProxy draws it as a
// bar of characters on a text stream.
#pragma once

#include <qxcommon/frame.h>

#include <stdio.h>

#ifdef __cplusplus

/// The interface through which an operation reports its progress. Progress is
/// a list of stages, each taking a share of 100 percent, and a position within
/// the current stage measured against that stage's length in the caller's own
/// units.
class QX_API ProgressBarProxy {
 public:
  virtual ~ProgressBarProxy();

  /// Whether the display offers a way to cancel; returns true when stored.
  virtual bool setCancelEnabled(bool enabled) = 0;
  virtual bool getCancelEnabled() = 0;
  /// True once the user asked to cancel.
  virtual bool isCancelled() = 0;
  /// Each stage's share of 100 percent (normalised to a total of 100).
  virtual bool setStages(int* const shares, int count) = 0;
  /// Each stage's length in the caller's units.
  virtual bool setStageLengths(int* const lengths, int count) = 0;
  /// Changes the current stage's length.
  virtual bool setCurrentStageLength(int length) = 0;
  /// A line of text describing the work in progress.
  virtual bool setStatusMessage(const char* text) = 0;
  /// Moves `advance` units on within the current stage.
  virtual bool updateCurrentStage(int advance) = 0;
  /// Completes the current stage and starts the next (or completes the bar).
  virtual bool displayNextStage() = 0;
  /// Forgets the stages and the progress; nothing is displayed.
  virtual bool resetBar() = 0;
};

/// A progress bar drawn on a text stream: first the scale line
///   0% |----|----|----|----|----|----|----|----|----|----| 100%
/// then a line of three spaces and a marker ">" that moves one place right
/// (backspace, "-", ">") for every 2 percent, and ends in "=" when complete.
/// The bar never moves backwards. It cannot be cancelled, and it cannot be
/// copied: two bars on one stream would draw over each other.
/// Thread safety: none; one operation reports through one bar.
class QX_API AsciiProgressBarProxy : public ProgressBarProxy {
 public:
  /// A bar on `out` (null: the standard output). Writes the scale and the
  /// marker and flushes.
  explicit AsciiProgressBarProxy(FILE* out = nullptr);
  /// Writes a line feed and releases the stage arrays.
  ~AsciiProgressBarProxy() override;

  AsciiProgressBarProxy(const AsciiProgressBarProxy&) = delete;
  AsciiProgressBarProxy& operator=(const AsciiProgressBarProxy&) = delete;

  // --- Cancelling and status (a text bar offers neither) ---------------------

  /// Stores the flag; true.
  bool setCancelEnabled(bool enabled) override;
  /// The flag last stored.
  bool getCancelEnabled() override;
  /// Always false.
  bool isCancelled() override;
  /// Ignored; true.
  bool setStatusMessage(const char* text) override;

  // --- Stages -------------------------------------------------------------------

  /// Copies the shares and normalises them to a total of 100 (rounding
  /// carries forward, so the total is exact); every stage length becomes 1.
  /// False for a null array, a count <= 0, or when memory cannot be obtained
  /// (the earlier stages are then kept).
  bool setStages(int* const shares, int count) override;
  /// Copies the lengths; when no shares were given, the lengths normalised to
  /// 100 become the shares. False as for setStages.
  bool setStageLengths(int* const lengths, int count) override;
  /// Sets the current stage's length and redraws, when that stage has a
  /// length; true.
  bool setCurrentStageLength(int length) override;

  // --- Progress -------------------------------------------------------------------

  /// Adds `advance` to the position in the current stage and draws up to the
  /// resulting percentage; true. Before any stages are given nothing is drawn;
  /// a stage without a share counts 0 percent, one without a length (or a
  /// length of 0) counts as complete.
  bool updateCurrentStage(int advance) override;
  /// Starts the next stage (position 0) and redraws, or completes the bar
  /// when this was the last stage; true.
  bool displayNextStage() override;
  /// Clears the flags, releases the stages and sets the progress to 0;
  /// nothing is written; true.
  bool resetBar() override;

 protected:
  FILE* out;
  bool stagesSet;
  bool cancelEnabled;
  bool cancelled;
  int* shares;
  int shareCount;  ///< -1 when no shares are held
  int* lengths;
  int lengthCount;  ///< -1 when no lengths are held
  int currentStage;
  int position;
  int drawn;  ///< percent drawn so far: even, at most 100

 private:
  void DrawTo(int percent);
};

#endif  // __cplusplus
