// qxcommon/frame/validity.cpp
#include <qxcommon/frame.h>

#include <string.h>

ValidityChecker::~ValidityChecker() {
  // The object's lifetime ends here, so an ordinary store to `self` is dead
  // to the optimiser and may be dropped; the volatile store keeps it, which is
  // what makes destroyed storage test invalid.
  *static_cast<const ValidityChecker* volatile*>(&self) = nullptr;
}

int ValidityChecker::isValidObject() const { return IsValid(this); }

int ValidityChecker::IsValid(const ValidityChecker* p) noexcept {
  if (p == nullptr) return 0;
  // Read the recorded address as plain bytes: the object may already be
  // destroyed, and the question is only what its storage holds.
  const ValidityChecker* recorded = nullptr;
  memcpy(&recorded, &p->self, sizeof recorded);
  return recorded == p ? 1 : 0;
}
