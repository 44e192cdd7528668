// qxcommon/scheduler/callblock.cpp — the one block the library hands to a
// callback to release: it comes from the library's allocator in the form a
// plain free() releases, so the header's inline delete needs no library call.
#include <qxcommon/scheduler.h>

#include "frame/memory.h"

void* CallBlock::operator new(size_t size, const std::nothrow_t&) noexcept {
  return qx::MallocForCaller(size);
}
