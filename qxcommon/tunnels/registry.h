// qxcommon/tunnels/registry.h — the tunnel registry's records (private).
#pragma once

#include <qxcommon/containers.h>
#include <qxcommon/tunnels.h>

namespace qx {

/// One registration. Listeners are kept in a heap record of their own:
/// function pointers do not convert to data pointers portably.
struct ListenerEntry {
  MessageListener listener;
};

/// A tunnel's listeners in registration order. Stores a copy of each
/// ListenerEntry it is given; the one iterator slot is never used by the
/// library itself (delivery walks by position, see registry.cpp).
/// Thread safety: as CBaseList_MT.
class CMessageListenerList : public CBaseList_MT {
 public:
  CMessageListenerList() noexcept : CBaseList_MT(1) {}
  /// Default construction and assignment, so the copies come from this
  /// class's CopyData.
  CMessageListenerList(const CMessageListenerList& other) noexcept : CBaseList_MT(1) { *this = other; }
  CMessageListenerList& operator=(const CMessageListenerList& other) noexcept {
    CBaseList_MT::operator=(other);
    return *this;
  }
  ~CMessageListenerList() override { RemoveAll(); }

 private:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;
};

/// One tunnel: its name and its listeners.
class CMessageTunnel {
 public:
  CMessageTunnel() noexcept = default;
  explicit CMessageTunnel(const CCString& n) noexcept : name(n) {}

  CCString name;
  CMessageListenerList listeners;
};

/// The registry: tunnels keyed by the bytes of their name with its NUL.
/// Stores a new CMessageTunnel copied from each record it is given.
/// Thread safety: as CBaseHashTable_MT.
class CMessageTunnelTable : public CBaseHashTable_MT {
 public:
  CMessageTunnelTable() noexcept : CBaseHashTable_MT(7, 0.75f) {}
  CMessageTunnelTable(const CMessageTunnelTable&) = delete;
  CMessageTunnelTable& operator=(const CMessageTunnelTable&) = delete;
  ~CMessageTunnelTable() override { RemoveAll(); }

  /// Registries retired while a delivery was still running on them, newest
  /// first; destroyed once the outermost delivery returns.
  CMessageTunnelTable* retiredNext = nullptr;

 protected:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;
};

namespace testing {

/// The number of registrations on the tunnel `name`; -1 when the library is
/// not started or there is no such tunnel.
int TunnelListenerCount(const CCString& name) noexcept;

}  // namespace testing
}  // namespace qx
