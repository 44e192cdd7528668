// examples/tunnels.cpp — components that know each other only by tunnel
// names: a front end posts orders, billing and an audit log listen, and
// billing answers on a tunnel of its own.
#include <qxcommon/qxcommon.h>

#include <cstdio>

namespace {

int audited = 0;
long receipts_total = 0;

void Billing(const CCString&, const CMessageInfo& order) {
  // The order's version is its amount in cents; the receipt carries it on.
  CCString text("receipt for ");
  text.Concat(order);
  AddMessageToTunnel("receipts", CMessageInfo(order.GetMessageVersion(), text));
}

void Audit(const CCString& tunnel, const CMessageInfo& message) {
  std::printf("audit: %s: %s\n", static_cast<const char*>(tunnel), static_cast<const char*>(message));
  ++audited;
}

void FrontEnd(const CCString&, const CMessageInfo& receipt) {
  std::printf("front end: %s (%ld cents)\n", static_cast<const char*>(receipt), receipt.GetMessageVersion());
  receipts_total += receipt.GetMessageVersion();
}

}  // namespace

int main() {
  if (Qxcommon_startup() != 1) return 1;
  AddListenerToTunnel("orders", Billing);
  AddListenerToTunnel("orders", Audit);
  AddListenerToTunnel("receipts", FrontEnd);

  const struct { const char* item; long cents; } orders[] = {{"paper", 450}, {"toner", 8999}, {"pens", 120}};
  for (const auto& o : orders) {
    // Every listener has run by the time the post returns.
    if (AddMessageToTunnel("orders", CMessageInfo(o.cents, o.item)) != 1) return 1;
  }

  RemoveListenerFromTunnel("orders", Audit);
  AddMessageToTunnel("orders", CMessageInfo(1, "stamps"));  // billed, not audited

  std::printf("%d orders audited, receipts total %ld cents\n", audited, receipts_total);
  Qxcommon_cleanup();
  return audited == 3 && receipts_total == 450 + 8999 + 120 + 1 ? 0 : 1;
}
