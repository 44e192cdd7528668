// qxcommon/diagnostics/trace_state.h — the trace state shared by the
// settings and the output.
//
// The paths and locks live for the whole process and are never destroyed:
// exit() from an assertion box, or threads still tracing while the process
// ends, must not find them freed.
#pragma once

#include <new>

#include "threads/global_lock.h"

class CCPath;

namespace qx::diag {

/// Storage for one object that is built on first use and never destroyed.
/// Zero-initialised, so usable before any static initialiser has run; the
/// caller serialises the first Get().
template <class T>
class Immortal {
 public:
  T& Get() noexcept {
    if (!built_) {
      ::new (static_cast<void*>(storage_)) T();
      built_ = true;
    }
    return *std::launder(reinterpret_cast<T*>(storage_));
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
  bool built_;
};

/// The lock over all trace output and over the trace log path.
GlobalLock& LogLock() noexcept;

/// The trace settings path (decided on first call, never changed after);
/// the text stays valid for the life of the process.
const char* SettingsPath() noexcept;

/// The trace log path; the caller holds LogLock().
const char* LogPathLocked() noexcept;

}  // namespace qx::diag

namespace qx::diag {
/// The traces and asserts switches.
bool TracesOn() noexcept;
bool AssertsOn() noexcept;
}  // namespace qx::diag
