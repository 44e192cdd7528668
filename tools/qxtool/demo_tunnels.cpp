// tools/qxtool/demo_tunnels.cpp — the demo step for message tunnels.
#include <qxcommon/tunnels.h>

#include "command.h"

namespace qxtool {
namespace {

// Posts three messages and counts the listener calls they cause. A listener receives only the
// tunnel name and the message, so the output stream and the counter are globals, set before the
// first listener is added. The count is read straight after the posts, which relies on listeners
// running on the posting thread.
FILE* g_out = nullptr;
int g_calls = 0;

void Printer(const CCString& name, const CMessageInfo& message) {
  ++g_calls;
  fprintf(g_out, "   printer on '%s': version %ld, body '%s'\n", static_cast<const char*>(name),
          message.GetMessageVersion(), static_cast<const char*>(message));
}

// Listens for one message only: it removes itself while being called.
void Once(const CCString& name, const CMessageInfo&) {
  ++g_calls;
  fprintf(g_out, "   one-shot listener on '%s': called, now removing itself\n", static_cast<const char*>(name));
  // The removal happens inside the listener's own call, while the message still has to reach
  // Printer.
  RemoveListenerFromTunnel(name, Once);
}

bool DemoTunnels(DemoContext& ctx) {
  g_out = ctx.out;
  // Starts from zero on every run, since the total is compared at the end.
  g_calls = 0;
  const CCString jobs("jobs");
  bool ok = AddListenerToTunnel(jobs, Once) == 1 && AddListenerToTunnel(jobs, Printer) == 1;
  fprintf(ctx.out, "   two listeners on 'jobs'; posting \"backup started\"\n");
  ok = ok && AddMessageToTunnel(jobs, CMessageInfo(1, CCString("backup started"))) == 1;
  const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
  fprintf(ctx.out, "   posting the bytes 01 AB FF (carried as hexadecimal text)\n");
  ok = ok && AddMessageToTunnel(jobs, CMessageInfo(2, bytes, sizeof bytes)) == 1;
  fprintf(ctx.out, "   posting to 'nobody', where nobody listens: result %d\n",
          AddMessageToTunnel(CCString("nobody"), CMessageInfo(CCString("lost"))));
  // Once has already removed itself, so this takes the last of the two listeners off the tunnel.
  ok = ok && RemoveListenerFromTunnel(jobs, Printer) == 1;
  fprintf(ctx.out, "   %d listener calls in all\n", g_calls);
  // The first message reaches both listeners, the second only Printer, the third none: 2 + 1 + 0 =
  // 3.
  return ok && g_calls == 3;
}

const DemoRegistration reg{{85, "Message tunnels: listeners called on the posting thread", &DemoTunnels}};

}  // namespace
}  // namespace qxtool
