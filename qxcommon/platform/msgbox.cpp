// qxcommon/platform/msgbox.cpp — message boxes without a desktop.
#include "platform/msgbox.h"

#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include <atomic>

#include <qxcommon/platform_types.h>

namespace qx::platform {
namespace {

// Turns a box request into a button. An installed handler takes over completely; otherwise the
// style yields a button list and a default, the environment may pick another button from that
// list, and the exchange is logged to standard error. The handler pointer is the only shared state
// and is swapped atomically.
std::atomic<MessageBoxHandler> g_handler{nullptr};

// The buttons of a box style, in the order they stand on the box.
int Buttons(unsigned int style, int* out) {
  switch (style & 0xF) {
    case 1: out[0] = IDOK; out[1] = IDCANCEL; return 2;
    case 3: out[0] = IDYES; out[1] = IDNO; out[2] = IDCANCEL; return 3;
    case 4: out[0] = IDYES; out[1] = IDNO; return 2;
    default: out[0] = IDOK; return 1;
  }
}

int Named(const char* word) {
  if (strcasecmp(word, "yes") == 0) return IDYES;
  if (strcasecmp(word, "no") == 0) return IDNO;
  if (strcasecmp(word, "cancel") == 0) return IDCANCEL;
  if (strcasecmp(word, "ok") == 0) return IDOK;
  return 0;
}

}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) noexcept {
  return g_handler.exchange(handler);
}

int MessageBox(const char* text, const char* caption, unsigned int style) noexcept {
  if (text == nullptr) text = "";
  if (caption == nullptr) caption = "";
  // Loaded once into a local, so a concurrent reset to null cannot slip in between the test and
  // the call.
  if (MessageBoxHandler h = g_handler.load()) return h(text, caption, style);

  int buttons[3];
  const int n = Buttons(style, buttons);
  // Style 0x104 gives Yes/No with index 1, so No; 0x201 asks for index 2 of two buttons and is
  // held to 1, Cancel.
  unsigned int def = (style >> 8) & 0xF;
  if (def >= static_cast<unsigned int>(n)) def = static_cast<unsigned int>(n - 1);
  int answer = buttons[def];
  if (const char* env = getenv("QXCOMMON_MESSAGEBOX")) {
    const int wanted = Named(env);
    // A word for a button this box lacks changes nothing: "yes" on an OK box still answers OK.
    for (int i = 0; i < n; ++i) {
      if (buttons[i] == wanted) answer = wanted;
    }
  }
  const char* word = answer == IDYES ? "Yes" : answer == IDNO ? "No" : answer == IDCANCEL ? "Cancel" : "OK";
  fprintf(stderr, "[%s] %s\n[answered %s]\n", caption, text, word);
  fflush(stderr);
  return answer;
}

}  // namespace qx::platform
