// qxcommon/include/qxcommon/tunnels.h — message tunnels.
//
// A tunnel is a named channel inside one process. Components register
// listener functions on a tunnel by name; any component posts a message into
// a tunnel by name, and every listener registered on it is called at once,
// on the posting thread, with the tunnel's name and the message. Nothing is
// queued or kept after delivery.
//
// The tunnels live in one process-wide registry that Qxcommon_startup
// creates and the last Qxcommon_cleanup destroys (<qxcommon/frame.h>).
// Before and after, every tunnel function returns 0 and does nothing. A
// tunnel, once created, lives until the registry is destroyed; listeners
// stay registered until removed or until then.
//
// Names are compared exactly, byte for byte: "Jobs" and "jobs" are two
// tunnels.
//
// Thread safety: every function may be called from any thread. One lock is
// held for the whole of a delivery, so messages posted from different
// threads are delivered one after another, never interleaved, across all
// tunnels. A listener may post further messages and register or remove
// listeners (on any tunnel, itself included) on its own thread, but it must
// not wait for another thread that posts, registers or removes (the two
// would block each other), and it must not call Qxcommon_cleanup.
//
// Changes made during a delivery: a delivery calls the listeners that were
// registered on the tunnel when it began, in registration order, each once
// per registration, except those removed before their turn came. A listener
// registered during the delivery is first called for the next message.
#pragma once

#include <qxcommon/frame.h>
#include <qxcommon/strings.h>

#ifdef __cplusplus

// --- Messages ----------------------------------------------------------------

/// One message: a number free for the sender's use (its version or kind) and
/// a body, either text or binary data. Binary data is held as hexadecimal
/// text, two upper-case digits per byte, high nibble first ("01AB" for the
/// bytes 0x01 0xAB).
/// Thread safety: none; a message is read-only while it is being delivered.
class QX_API CMessageInfo {
 public:
  /// Version 0, empty body.
  CMessageInfo() noexcept;
  /// SetInfo(0, text).
  CMessageInfo(const CCString& text) noexcept;
  /// SetInfo(0, data, size).
  CMessageInfo(const unsigned char* data, unsigned long size) noexcept;
  /// SetInfo(version, data, size).
  CMessageInfo(long version, const unsigned char* data, unsigned long size) noexcept;
  /// SetInfo(version, text).
  CMessageInfo(long version, const CCString& text) noexcept;
  /// Copies the version and the body.
  CMessageInfo(const CMessageInfo& other) noexcept;
  CMessageInfo& operator=(const CMessageInfo& other) noexcept;
  /// Releases the body.
  ~CMessageInfo();

  // --- Setting and reading ---------------------------------------------------

  /// Stores the version and a copy of `text`. CBR_SUCCESS; CBR_ERROR when
  /// memory for the copy cannot be obtained (the body is then empty).
  CBaseResult SetInfo(long version, const CCString& text) noexcept;
  /// Stores the version and the `size` bytes at `data` as hexadecimal text.
  /// A null `data` gives an empty body. CBR_SUCCESS; CBR_ERROR when memory
  /// cannot be obtained or the text would exceed a string's capacity (the
  /// body is then empty).
  CBaseResult SetInfo(long version, const unsigned char* data, unsigned long size) noexcept;

  /// Copies the version and the body text out. CBR_SUCCESS; CBR_ERROR when
  /// memory for the copy cannot be obtained.
  CBaseResult GetInfo(long& version, CCString& text) const noexcept;
  /// Sets `version`, and `size` to the number of bytes the body encodes (half
  /// its length; an odd last character is ignored). CBR_ERROR when `size` is
  /// above `bufferSize` (nothing decoded), or when the body is not
  /// hexadecimal text or `buffer` is null (the bytes before the first bad
  /// pair are decoded, the rest of the buffer is untouched); otherwise the
  /// bytes are in `buffer` and the result is CBR_SUCCESS.
  CBaseResult GetInfo(long& version, unsigned char* buffer, unsigned long bufferSize,
                      unsigned long& size) const noexcept;

  /// The version.
  long GetMessageVersion() const noexcept { return version; }
  /// The body's text, never null.
  operator const char*() const noexcept { return info; }

  /// The message's number; 0 unless set.
  long version;
  /// The body.
  CCString info;
};

/// A listener: called with the tunnel's name and the message, on the posting
/// thread. The message and the name are valid only during the call.
typedef void (*MessageListener)(const CCString& name, const CMessageInfo& message);

// --- Tunnels ------------------------------------------------------------------

/// 1 when the tunnel `name` exists afterwards (created now or earlier); 0
/// when the library is not started or memory is short.
QX_API int CreateMessageTunnel(const CCString& name);

/// Registers `listener` on the tunnel `name`, creating the tunnel when it is
/// missing. The same function may be registered more than once; it is then
/// called once per registration. 1 when registered; 0 when the library is
/// not started, `listener` is null, or memory is short.
QX_API int AddListenerToTunnel(const CCString& name, MessageListener listener);

/// Removes every registration of `listener` from the tunnel `name`, creating
/// the tunnel when it is missing. 1 afterwards, also when there was none; 0
/// when the library is not started or the tunnel cannot be created.
QX_API int RemoveListenerFromTunnel(const CCString& name, MessageListener listener);

/// Calls every listener of the tunnel `name` with (name, message), in
/// registration order, and returns when all have returned. 1 then, also when
/// the tunnel does not exist or has no listeners; 0 when the library is not
/// started.
QX_API int AddMessageToTunnel(const CCString& name, const CMessageInfo& message);

#endif  // __cplusplus

// --- Registry start-up and clean-up --------------------------------------------

QX_BEGIN_EXTERN_C

/// Creates the tunnel registry; 1 when it exists afterwards (also when it
/// existed already), 0 when memory is short. Called by the library's
/// start-up.
QX_API int TunnelStartup(void);

/// Destroys the registry with every tunnel and registration, if it exists;
/// 1. Called by the library's clean-up. Calls on other threads wait and then
/// find the library not started.
QX_API int TunnelCleanup(void);

QX_END_EXTERN_C
