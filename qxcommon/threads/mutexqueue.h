// qxcommon/threads/mutexqueue.h — what the thread pool needs of the queue
// beyond its exported functions.
#pragma once

#include <qxcommon/threads.h>

namespace qx {

/// Takes the oldest item when one is there at once, without waiting: true
/// with the item (which may be null) in *item, false when nothing could be
/// taken. Unlike Consumer with a time-out of 0, a null item is told apart
/// from an empty queue.
[[nodiscard]] bool TryConsume(MutexQueue* queue, void** item) noexcept;

}  // namespace qx
