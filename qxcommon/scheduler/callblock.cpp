// qxcommon/scheduler/callblock.cpp — the one block the library hands to a
// callback to release. It comes from the library's allocator in its
// caller-released form, so a failure can be injected like any other while
// the callback's delete stays an ordinary free.
#include <qxcommon/scheduler.h>
#include <stdlib.h>

#include "frame/memory.h"

void* CallBlock::operator new(size_t size, const std::nothrow_t&) noexcept {
  return qx::MallocForCaller(size);
}

void CallBlock::operator delete(void* block) noexcept { free(block); }

void CallBlock::operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
