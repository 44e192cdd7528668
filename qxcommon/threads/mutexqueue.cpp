// qxcommon/threads/mutexqueue.cpp — the first-in, first-out queue between
// threads.
//
// The semaphore counts items; the lock guards only the chain. A consumer
// first obtains a count, then takes the head, so it never holds the lock
// while it waits, and a producer releases its count after leaving the lock,
// so producers never wait for consumers.
#include <qxcommon/threads.h>

#include <atomic>

#include "frame/memory.h"
#include "platform/clock.h"
#include "platform/threads.h"
#include "threads/mutexqueue.h"

struct MutexQueueNode {
  void* item;
  uint32_t tick;
  MutexQueueNode* next;
};

namespace {

namespace pf = qx::platform;

pf::Semaphore* Sem(const MutexQueue* q) { return reinterpret_cast<pf::Semaphore*>(q->items); }

// `count` is read without the lock by ConsumerNumQueued, so every access is
// atomic (relaxed: the number is a hint, the lock orders everything else).
std::atomic_ref<int32_t> Count(MutexQueue* q) { return std::atomic_ref<int32_t>(q->count); }

// Nodes of consumed items are kept for the next producers, up to this many,
// so a steady flow through the queue allocates nothing: allocating on one
// thread and freeing on another is what a queue would otherwise spend most
// of its time on.
constexpr int32_t kMaxSpare = 64;

bool Usable(const MutexQueue* q) { return q != nullptr && q->lock != nullptr && q->items != nullptr; }

// For a consumer holding one count of the semaphore.
void* TakeHead(MutexQueue* queue) {
  VThreadCritSecEnter(queue->lock);
  MutexQueueNode* node = queue->head;
  if (node == nullptr) {
    VThreadCritSecLeave(queue->lock);
    return nullptr;
  }
  queue->head = node->next;
  Count(queue).store(Count(queue).load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  void* item = node->item;
  if (queue->spareCount < kMaxSpare) {
    node->next = queue->spare;
    queue->spare = node;
    ++queue->spareCount;
    node = nullptr;
  }
  VThreadCritSecLeave(queue->lock);
  qx::Free(node);
  return item;
}

}  // namespace

int InitializeMutexQueue(MutexQueue* queue) {
  if (queue == nullptr) return 9;
  *queue = MutexQueue{};
  if (VThreadCritSecCreate(&queue->lock) != 0) return 9;
  if (VThreadSemCreate(&queue->items, 0) != 0) {
    VThreadCritSecDelete(queue->lock);
    queue->lock = nullptr;
    return 9;
  }
  return 0;
}

void CleanupMutexQueue(MutexQueue* queue) {
  if (queue == nullptr) return;
  VThreadCritSecHandle lock = queue->lock;
  VThreadCritSecEnter(lock);
  for (MutexQueueNode* n = queue->head; n != nullptr;) {
    MutexQueueNode* next = n->next;
    qx::Free(n);
    n = next;
  }
  queue->head = nullptr;
  for (MutexQueueNode* n = queue->spare; n != nullptr;) {
    MutexQueueNode* next = n->next;
    qx::Free(n);
    n = next;
  }
  queue->spare = nullptr;
  queue->spareCount = 0;
  if (queue->items != nullptr) VThreadSemDelete(queue->items);
  queue->items = nullptr;
  VThreadCritSecLeave(lock);
  VThreadCritSecDelete(lock);
  queue->lock = nullptr;
}

int Producer(MutexQueue* queue, void* item) {
  if (!Usable(queue)) return -1;
  // Read before the lock, to keep it short. The coarse clock is enough: the
  // stamp only tells how long the oldest item has waited, which the pool
  // judges against seconds, and the precise one was a third of the cost of
  // an uncontended hand-off.
  const uint32_t tick = pf::CoarseTickCount();
  VThreadCritSecEnter(queue->lock);
  MutexQueueNode* node = queue->spare;
  if (node != nullptr) {
    queue->spare = node->next;
    --queue->spareCount;
  } else {
    node = static_cast<MutexQueueNode*>(qx::Malloc(sizeof(MutexQueueNode)));
    if (node == nullptr) {
      VThreadCritSecLeave(queue->lock);
      return -1;
    }
  }
  node->item = item;
  node->next = nullptr;
  if (queue->head != nullptr)
    queue->tail->next = node;
  else
    queue->head = node;
  queue->tail = node;
  node->tick = tick;
  Count(queue).store(Count(queue).load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  VThreadCritSecLeave(queue->lock);
  VThreadSemUp(queue->items);
  return 0;
}

void* Consumer(MutexQueue* queue, unsigned long timeout) {
  if (!Usable(queue)) return nullptr;
  // A consumer takes a node only for a count it holds; otherwise the count
  // and the chain would disagree and a later consumer would find nothing.
  // The semaphore retries interrupted waits itself, so a failure here means
  // the semaphore is unusable, and nothing is taken.
  const uint32_t ms = timeout >= 0xFFFFFFFFul ? pf::kInfinite : static_cast<uint32_t>(timeout);
  if (pf::SemWait(Sem(queue), ms) != 0) return nullptr;
  return TakeHead(queue);
}

namespace qx {

bool TryConsume(MutexQueue* queue, void** item) noexcept {
  if (!Usable(queue) || Count(queue).load(std::memory_order_relaxed) == 0) return false;
  if (pf::SemWait(Sem(queue), 0) != 0) return false;
  *item = TakeHead(queue);
  return true;
}

}  // namespace qx

int ConsumerNumQueued(MutexQueue* queue) {
  if (queue == nullptr) return 0;
  return Count(queue).load(std::memory_order_relaxed);
}

unsigned long ConsumerTimeQueued(MutexQueue* queue) {
  if (!Usable(queue)) return 0;
  VThreadCritSecEnter(queue->lock);
  const unsigned long tick = queue->head != nullptr ? queue->head->tick : 0;
  VThreadCritSecLeave(queue->lock);
  return tick;
}

// --- CMutexQueue -----------------------------------------------------------------

CMutexQueue::CMutexQueue() : m_queue(), status(InitializeMutexQueue(&m_queue)) {}

CMutexQueue::~CMutexQueue() {
  if (status == 0) CleanupMutexQueue(&m_queue);
}

int CMutexQueue::Producer(void* item) {
  if (status != 0) return status;
  return ::Producer(&m_queue, item);  // a lost item is a failure, never 0
}

void* CMutexQueue::Consumer(unsigned long timeout) {
  return status != 0 ? nullptr : ::Consumer(&m_queue, timeout);
}

int CMutexQueue::numQueued() { return status != 0 ? 0 : ConsumerNumQueued(&m_queue); }

unsigned long CMutexQueue::timeQueued() { return status != 0 ? 0 : ConsumerTimeQueued(&m_queue); }
