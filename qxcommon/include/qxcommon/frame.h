// qxcommon/include/qxcommon/frame.h
//
// The library frame: the export macro, the result enumeration that
// containers, lists and the scheduler return, the base objects every string
// and container class stands on, and the library's start-up and clean-up.
#pragma once

#include <stdint.h>

#include <qxcommon/platform_types.h>

// Every exported class and function carries QX_API; everything else in the
// library is hidden, so the shared object exports exactly the interface.
#if defined(__GNUC__) || defined(__clang__)
#define QX_API __attribute__((visibility("default")))
#else
#define QX_API
#endif

#ifdef __cplusplus
#define QX_EXTERN_C extern "C"
#define QX_BEGIN_EXTERN_C extern "C" {
#define QX_END_EXTERN_C }
#else
#define QX_EXTERN_C
#define QX_BEGIN_EXTERN_C
#define QX_END_EXTERN_C
#endif

#ifdef __cplusplus

// --- Result codes ----------------------------------------------------------

/// The result of container, list, message and scheduler operations, also kept
/// by container objects as their error state. The numbers are fixed: callers
/// in other programs compare against them.
enum CBaseResult : uint32_t {
  CBR_SUCCESS = 0,            ///< the operation succeeded; the initial state
  CBR_ERROR = 1,              ///< memory could not be obtained, the object is not valid, a buffer is too small
  CBR_INVALID_PARAMETER = 2,  ///< an argument is unusable (null pointer, zero key length, bad index...)
  CBR_NOT_FOUND = 3,          ///< nothing at the given index or with the given key
  CBR_ALREADY_EXISTS = 4,     ///< an entry with the same key is already present
  CBR_NO_ITERATOR_SLOT = 5,   ///< a list iterator found no free slot in its list
};

// --- Validity checking -----------------------------------------------------

/// The first base of every string and container class: it remembers its own
/// address, so code can ask whether a pointer designates a live, constructed
/// object. A copy is valid at its own address; an object whose destructor has
/// run, that was never constructed, or that was moved by a raw memory copy
/// (memcpy, realloc) is not. This is not a dangling-pointer detector: after
/// `delete` the memory may be reused by another live object.
/// Thread safety: none needed; the check reads one word.
class QX_API ValidityChecker {
 public:
  /// Records this object's address.
  ValidityChecker() noexcept : self(this) {}
  /// A copy designates itself, never its source.
  ValidityChecker(const ValidityChecker&) noexcept : self(this) {}
  /// Assignment leaves the target's own address alone.
  ValidityChecker& operator=(const ValidityChecker&) noexcept { return *this; }
  /// Clears the recorded address, so the storage no longer tests valid.
  virtual ~ValidityChecker();

  /// 1 when this object is live at its construction address, else 0.
  /// Call it on an object you hold; for a pointer that may be null, use
  /// IsValid, which tests the pointer before touching the object.
  virtual int isValidObject() const;

  /// 1 when `p` is not null and designates a live object, else 0. Never
  /// dispatches through the object, so it is safe on a null pointer and on
  /// storage whose object has been destroyed (while the storage exists).
  static int IsValid(const ValidityChecker* p) noexcept;

  /// The object's own address while it is live; null after destruction.
  const ValidityChecker* self;
};

// --- Sticky state ----------------------------------------------------------

/// A one-word state: 0 means valid, anything else is a failure code.
/// Thread safety: none; the owner's lock covers it.
class QX_API CState {
 public:
  /// Stores `initial`.
  CState(unsigned long initial = 0) noexcept : state(static_cast<uint32_t>(initial)) {}
  CState(const CState&) noexcept = default;
  /// Copies the word.
  CState& operator=(const CState& other) noexcept {
    state = other.state;
    return *this;
  }

  /// The stored word.
  unsigned long GetState() const noexcept { return state; }
  /// 1 when the stored word is 0, else 0.
  int isValidState() const noexcept { return state == 0 ? 1 : 0; }

 protected:
  /// Stores `value` (its low 32 bits) and returns the stored value.
  unsigned long SetState(unsigned long value) noexcept {
    state = static_cast<uint32_t>(value);
    return state;
  }

 public:
  /// The state word, 32 bits wide on every platform.
  uint32_t state;
};

/// The same word viewed as a CBaseResult. Containers derive from it; once an
/// operation records a failure, every later operation refuses to work and
/// returns that failure until the caller resets it with SetState(CBR_SUCCESS).
class QX_API CBaseState : public CState {
 public:
  /// State CBR_SUCCESS.
  CBaseState() noexcept : CState(CBR_SUCCESS) {}
  CBaseState(const CBaseState&) noexcept = default;
  /// Copies the word.
  CBaseState& operator=(const CBaseState& other) noexcept {
    state = other.state;
    return *this;
  }

  /// Stores `value` and returns it.
  CBaseResult SetState(CBaseResult value) noexcept {
    state = value;
    return value;
  }
  /// The stored value.
  CBaseResult GetState() const noexcept { return static_cast<CBaseResult>(state); }
  /// 1 when the state is CBR_SUCCESS, else 0.
  int isValidState() const noexcept { return state == CBR_SUCCESS ? 1 : 0; }
};

#endif  // __cplusplus

// --- Start-up, clean-up and version -------------------------------------------
//
// Strings, containers, files, threads, graphics and codecs need no start-up.
// The global services need it: the settings cache, the trace settings, the
// locale table, the message strings and the message tunnels. Before start-up
// (and after the last clean-up) the settings functions return 0 and the
// tunnel functions return 0.
//
// Start-up and clean-up are counted, so several components of one process
// may each make the pair of calls; only the first start-up and the last
// clean-up do the work. Both run under one process-wide lock, so they may be
// called from any thread and never overlap. Call Qxcommon_startup before the
// host starts threads of its own: it sets the process locale (setlocale),
// which other threads must not be using meanwhile.

QX_BEGIN_EXTERN_C

/// Starts the global services, when this is the first start-up: the settings
/// cache, the trace settings, the locale table, the message strings and the
/// message-tunnel registry, in this order. 1 when the library is ready (also
/// for every later call while it is started). 0 when a step of a first
/// start-up failed: everything started so far is cleaned up again and the
/// count is left as it was, so the call may simply be retried; the host must
/// not call Qxcommon_cleanup for a failed start-up (doing so is harmless).
QX_API int Qxcommon_startup(void);

/// Counts one start-up back. The last one stops the global services (trace
/// settings, settings cache, message strings, locale table, message tunnels,
/// in this order) and destroys their objects: stop using them on every
/// thread first, the scheduler included (SchedulerShutdown). Without a
/// start-up to match it does nothing. Always 1. Never call it from a message
/// listener.
QX_API int Qxcommon_cleanup(void);

/// Fills `info` with the library's version, 4.2 build 2406, on platform 2
/// (DLLVER_PLATFORM_NT); cbSize is neither read nor written. S_OK (0);
/// E_INVALIDARG for a null `info`, which is not touched.
QX_API HRESULT DllGetVersion(DLLVERSIONINFO* info);

QX_END_EXTERN_C
