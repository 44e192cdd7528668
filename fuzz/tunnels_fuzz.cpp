// fuzz/tunnels_fuzz.cpp — operation sequences on the tunnel registry against
// a model of the deliveries.
//
// Four tunnels ("t0".."t3") and four listeners. A listener may be given an
// action that it performs each time it is called: remove or add a listener
// on the tunnel that is delivering, or post to it again (one level deep).
// The model says which listeners a message reaches: those registered when
// its delivery began that have not been removed before their turn.
//
// Input: pairs of bytes, an opcode and its argument. Opcode low three bits:
//   0 create tunnel (arg & 3)
//   1 register listener ((arg >> 2) & 3) on tunnel (arg & 3)
//   2 remove that listener from that tunnel
//   3, 6, 7 post to tunnel (arg & 3)
//   4 destroy the registry and start a new one
//   5 give listener (arg & 3) the action ((arg >> 2) & 3: none, remove,
//     add, post) on listener ((arg >> 4) & 3)
// The top bit of the opcode arms an allocation failure for ops 0 to 2.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <qxcommon/tunnels.h>

#include "frame/memory.h"
#include "support/fuzz_check.h"
#include "tunnels/registry.h"

namespace {

constexpr int kCount = 4;
// A listener that adds a listener doubles the registrations at every post;
// past this many it stops, so inputs stay fast.
constexpr int kMaxRegistrations = 64;
enum Action { kNone, kRemove, kAdd, kPost };
struct Behaviour {
  Action action = kNone;
  int other = 0;
};
Behaviour g_behaviour[kCount];
std::vector<std::pair<int, int>> g_log;  // (tunnel, listener) as called
int g_depth = 0;

const CCString& Name(int t) {
  static const CCString names[kCount] = {CCString("t0"), CCString("t1"), CCString("t2"), CCString("t3")};
  return names[t];
}

extern const MessageListener kListeners[kCount];

template <int N>
void Listener(const CCString& name, const CMessageInfo& message) {
  const int t = name[1] - '0';
  g_log.emplace_back(t, N);
  const Behaviour b = g_behaviour[N];
  if (b.action == kRemove) QX_FUZZ_CHECK(RemoveListenerFromTunnel(name, kListeners[b.other]) == 1);
  if (b.action == kAdd && qx::testing::TunnelListenerCount(name) < kMaxRegistrations)
    QX_FUZZ_CHECK(AddListenerToTunnel(name, kListeners[b.other]) == 1);
  if (b.action == kPost && g_depth == 0) {
    ++g_depth;
    QX_FUZZ_CHECK(AddMessageToTunnel(name, message) == 1);
    --g_depth;
  }
}

const MessageListener kListeners[kCount] = {Listener<0>, Listener<1>, Listener<2>, Listener<3>};

struct Registration {
  int listener;
  long id;
};

class Model {
 public:
  void Create(int t) { tunnels_[t]; }
  void Add(int t, int l) { tunnels_[t].push_back({l, next_id_++}); }
  void Remove(int t, int l) {
    auto& regs = tunnels_[t];
    regs.erase(std::remove_if(regs.begin(), regs.end(), [l](const Registration& r) { return r.listener == l; }),
               regs.end());
  }
  void Clear() { tunnels_.clear(); }
  bool Exists(int t) const { return tunnels_.count(t) != 0; }
  int Size(int t) const { return Exists(t) ? static_cast<int>(tunnels_.at(t).size()) : -1; }

  void Post(int t, int depth, std::vector<std::pair<int, int>>& log) {
    if (!Exists(t)) return;
    const std::vector<Registration> walk = tunnels_[t];
    for (const Registration& r : walk) {
      const auto& now = tunnels_[t];
      if (std::none_of(now.begin(), now.end(), [&](const Registration& x) { return x.id == r.id; })) continue;
      log.emplace_back(t, r.listener);
      const Behaviour b = g_behaviour[r.listener];
      if (b.action == kRemove) Remove(t, b.other);
      if (b.action == kAdd && Size(t) < kMaxRegistrations) Add(t, b.other);
      if (b.action == kPost && depth == 0) Post(t, 1, log);
    }
  }

 private:
  std::map<int, std::vector<Registration>> tunnels_;
  long next_id_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  for (Behaviour& b : g_behaviour) b = Behaviour{};
  (void)Name(0);  // built before any allocation failure is armed
  QX_FUZZ_CHECK(TunnelStartup() == 1);
  Model model;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int op = data[i] & 7;
    const bool arm = (data[i] & 0x80) != 0 && op <= 2;
    const int arg = data[i + 1];
    const int t = arg & 3;
    const int l = (arg >> 2) & 3;
    if (arm) qx::testing::FailAllocationAt(1);
    int rc = 1;
    switch (op) {
      case 0:
        rc = CreateMessageTunnel(Name(t));
        if (rc == 1) model.Create(t);
        break;
      case 1:
        rc = AddListenerToTunnel(Name(t), kListeners[l]);
        if (rc == 1) model.Add(t, l);
        break;
      case 2:
        rc = RemoveListenerFromTunnel(Name(t), kListeners[l]);
        if (rc == 1) model.Remove(t, l);
        break;
      case 4:
        QX_FUZZ_CHECK(TunnelCleanup() == 1);
        QX_FUZZ_CHECK(TunnelStartup() == 1);
        model.Clear();
        break;
      case 5:
        g_behaviour[arg & 3] = Behaviour{static_cast<Action>((arg >> 2) & 3), (arg >> 4) & 3};
        break;
      default: {
        g_log.clear();
        std::vector<std::pair<int, int>> expected;
        model.Post(t, 0, expected);
        QX_FUZZ_CHECK(AddMessageToTunnel(Name(t), CMessageInfo(CCString("m"))) == 1);
        QX_FUZZ_CHECK(g_log == expected);
        break;
      }
    }
    if (arm) {
      QX_FUZZ_CHECK(rc == 1 || qx::testing::AllocationFailureDelivered());
      qx::testing::FailAllocationAt(0);
      // A failed registration may still have created its tunnel.
      if (qx::testing::TunnelListenerCount(Name(t)) >= 0) model.Create(t);
    } else {
      QX_FUZZ_CHECK(rc == 1);
    }
    for (int k = 0; k < kCount; ++k) QX_FUZZ_CHECK(qx::testing::TunnelListenerCount(Name(k)) == model.Size(k));
  }
  QX_FUZZ_CHECK(TunnelCleanup() == 1);
  return 0;
}
