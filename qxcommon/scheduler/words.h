// qxcommon/scheduler/words.h — the words of scheduled events, shared by
// their reading and their writing.
#pragma once

namespace qx::sched {

extern const char* const kMonthNames[12];   ///< "January" .. "December"
extern const char* const kWeekdayNames[7];  ///< "Sunday" .. "Saturday"

/// 1 when the texts are equal with A-Z and a-z taken as one (never by the
/// locale, which other threads may be using); 0 otherwise or for null.
[[nodiscard]] int SameWord(const char* a, const char* b) noexcept;
/// The position of `word` in `words` (SameWord); -1 when none or for null.
[[nodiscard]] int WordIndex(const char* word, const char* const* words, int count) noexcept;

}  // namespace qx::sched
