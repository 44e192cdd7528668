// qxcommon/tunnels/registry.cpp — the process-wide tunnel registry.
//
// Locks: g_tunnel_lock guards the registry pointer itself, so a thread still
// posting while the last clean-up runs waits and then finds the library
// stopped instead of freed memory. Every path into the registry holds it
// first, for the whole call and so for a whole delivery (messages never
// interleave), which already serialises every use of the registry and its
// lists: delivery, the hot path, therefore reads them through their unlocked
// base operations instead of taking their own locks once more. The changes
// keep the locked forms, which cost nothing that matters there. All locks
// are re-entrant, so a listener may post, register and remove on its own
// thread.
//
// Delivery walks the listener list by position rather than with a list
// iterator: a listener that posts to the same tunnel starts a second walk,
// and the list has a single iterator slot. Each walk is a cursor on a stack
// of walks in progress (all on the thread holding g_tunnel_lock). Removing a
// registration moves every cursor of that tunnel past it, so no remaining
// listener is skipped or called twice; a walk ends at the length the list
// had when it began, so listeners registered meanwhile wait for the next
// message.
//
// A clean-up that comes from inside a listener cannot free the registry
// under the walks in progress: it retires the registry instead (the library
// is stopped from then on and the walks end after their current listener),
// and the outermost walk frees it on its way out.
#include "tunnels/registry.h"

#include "frame/memory.h"
#include "threads/global_lock.h"

namespace qx {
namespace {

GlobalLock g_tunnel_lock;
CMessageTunnelTable* g_registry = nullptr;  // guarded by g_tunnel_lock
CMessageTunnelTable* g_retired = nullptr;   // guarded by g_tunnel_lock

struct DeliveryCursor {
  const CMessageTunnel* tunnel;
  int next;  // position of the next listener to call
  int end;   // one past the last listener this walk calls
  DeliveryCursor* outer;
};
DeliveryCursor* g_cursors = nullptr;  // guarded by g_tunnel_lock

const unsigned char* KeyOf(const CCString& name) noexcept {
  return reinterpret_cast<const unsigned char*>(static_cast<const char*>(name));
}

unsigned int KeyLength(const CCString& name) noexcept { return name.Length() + 1; }

// Call with g_tunnel_lock held.
CMessageTunnel* Find(const CBaseHashTable& registry, const CCString& name) noexcept {
  return static_cast<CMessageTunnel*>(
      const_cast<void*>(registry.Get(KeyOf(name), KeyLength(name))));
}

// The tunnel `name`, created when missing; null when it cannot be.
// Call with g_tunnel_lock held.
CMessageTunnel* Ensure(CMessageTunnelTable& registry, const CCString& name) noexcept {
  CMessageTunnel* tunnel = Find(registry, name);
  if (tunnel != nullptr) return tunnel;
  CMessageTunnel record(name);
  if (record.name.Length() != name.Length() || record.listeners.GetState() != CBR_SUCCESS) return nullptr;
  // The copy stored below gets a lock of its own; a lock that could not be
  // made does not lock, so such a tunnel is not created.
  (void)registry.Add(&record, KeyOf(name), KeyLength(name));
  // A shortage of memory is recorded by the table and would refuse every
  // later lookup; the table is consistent after a failed insertion, so the
  // registry carries on and this one request fails.
  registry.SetState(CBR_SUCCESS);
  return Find(registry, name);
}

void DestroyRetired() noexcept {
  while (g_retired != nullptr) {
    CMessageTunnelTable* next = g_retired->retiredNext;
    Delete(g_retired);
    g_retired = next;
  }
}

}  // namespace

void* CMessageListenerList::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  return New<ListenerEntry>(*static_cast<const ListenerEntry*>(data));
}

void CMessageListenerList::FreeData(void* data) { Delete(static_cast<ListenerEntry*>(data)); }

void* CMessageTunnelTable::CopyData(const void* data) {
  if (data == nullptr) return nullptr;
  const CMessageTunnel& source = *static_cast<const CMessageTunnel*>(data);
  CMessageTunnel* copy = New<CMessageTunnel>(source.name);
  if (copy == nullptr) return nullptr;
  copy->listeners = source.listeners;
  if (copy->name.Length() != source.name.Length() || copy->listeners.GetState() != CBR_SUCCESS ||
      copy->listeners.Size() != source.listeners.Size() || copy->listeners.m_lock.error != 0) {
    Delete(copy);
    return nullptr;
  }
  return copy;
}

void CMessageTunnelTable::FreeData(void* data) { Delete(static_cast<CMessageTunnel*>(data)); }

namespace testing {

int TunnelListenerCount(const CCString& name) noexcept {
  GlobalLockGuard guard(g_tunnel_lock);
  if (g_registry == nullptr) return -1;
  const CMessageTunnel* tunnel = Find(*g_registry, name);
  return tunnel == nullptr ? -1 : tunnel->listeners.Size();
}

}  // namespace testing
}  // namespace qx

using qx::CMessageTunnel;
using qx::CMessageTunnelTable;
using qx::GlobalLockGuard;

int CreateMessageTunnel(const CCString& name) {
  GlobalLockGuard guard(qx::g_tunnel_lock);
  if (qx::g_registry == nullptr) return 0;
  CMessageTunnelTable& registry = *qx::g_registry;
  registry.LockMT();
  const bool ok = qx::Ensure(registry, name) != nullptr;
  registry.UnlockMT();
  return ok ? 1 : 0;
}

int AddListenerToTunnel(const CCString& name, MessageListener listener) {
  // A null entry would only be found at the next delivery, as a call
  // through a null pointer.
  if (listener == nullptr) return 0;
  GlobalLockGuard guard(qx::g_tunnel_lock);
  if (qx::g_registry == nullptr) return 0;
  CMessageTunnelTable& registry = *qx::g_registry;
  registry.LockMT();
  int result = 0;
  if (CMessageTunnel* tunnel = qx::Ensure(registry, name)) {
    const qx::ListenerEntry entry{listener};
    tunnel->listeners.LockMT();
    if (tunnel->listeners.AddTail(&entry) == CBR_SUCCESS) {
      result = 1;
    } else {
      // As for the registry: one failed append must not disable the tunnel.
      tunnel->listeners.SetState(CBR_SUCCESS);
    }
    tunnel->listeners.UnlockMT();
  }
  registry.UnlockMT();
  return result;
}

int RemoveListenerFromTunnel(const CCString& name, MessageListener listener) {
  GlobalLockGuard guard(qx::g_tunnel_lock);
  if (qx::g_registry == nullptr) return 0;
  CMessageTunnelTable& registry = *qx::g_registry;
  registry.LockMT();
  CMessageTunnel* tunnel = qx::Ensure(registry, name);
  if (tunnel != nullptr) {
    qx::CMessageListenerList& list = tunnel->listeners;
    list.LockMT();
    int i = 0;
    while (i < list.Size()) {
      const auto* entry = static_cast<const qx::ListenerEntry*>(list.Get(i));
      if (entry == nullptr || entry->listener != listener) {
        ++i;
        continue;
      }
      (void)list.Remove(i);
      for (qx::DeliveryCursor* c = qx::g_cursors; c != nullptr; c = c->outer) {
        if (c->tunnel != tunnel) continue;
        if (i < c->end) --c->end;
        if (i < c->next) --c->next;
      }
    }
    list.UnlockMT();
  }
  registry.UnlockMT();
  return tunnel != nullptr ? 1 : 0;
}

int AddMessageToTunnel(const CCString& name, const CMessageInfo& message) {
  GlobalLockGuard guard(qx::g_tunnel_lock);
  CMessageTunnelTable* registry = qx::g_registry;
  if (registry == nullptr) return 0;
  if (CMessageTunnel* tunnel = qx::Find(*registry, name)) {
    const CBaseList& list = tunnel->listeners;
    qx::DeliveryCursor cursor{tunnel, 0, list.Size(), qx::g_cursors};
    qx::g_cursors = &cursor;
    while (cursor.next < cursor.end && qx::g_registry == registry) {
      const auto* entry = static_cast<const qx::ListenerEntry*>(list.Get(cursor.next));
      ++cursor.next;
      if (entry != nullptr && entry->listener != nullptr) entry->listener(tunnel->name, message);
    }
    qx::g_cursors = cursor.outer;
  }
  if (qx::g_cursors == nullptr) qx::DestroyRetired();
  return 1;
}

int TunnelStartup(void) {
  GlobalLockGuard guard(qx::g_tunnel_lock);
  if (qx::g_registry == nullptr) {
    CMessageTunnelTable* registry = qx::New<CMessageTunnelTable>();
    if (registry != nullptr && (registry->GetState() != CBR_SUCCESS || registry->m_lock.error != 0)) {
      qx::Delete(registry);
      registry = nullptr;
    }
    qx::g_registry = registry;
  }
  return qx::g_registry != nullptr ? 1 : 0;
}

int TunnelCleanup(void) {
  GlobalLockGuard guard(qx::g_tunnel_lock);
  CMessageTunnelTable* registry = qx::g_registry;
  qx::g_registry = nullptr;
  if (registry == nullptr) return 1;
  if (qx::g_cursors != nullptr) {
    registry->retiredNext = qx::g_retired;
    qx::g_retired = registry;
  } else {
    qx::Delete(registry);
  }
  return 1;
}
