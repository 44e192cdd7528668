// tests/diagnostics/platform_diag_test.cpp — message boxes and the debugger
// channel of the platform layer.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include <qxcommon/diagnostics.h>
#include <qxcommon/platform_types.h>

#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "support/tempdir.h"

namespace {

// Checks who answers a message box: an installed handler first, then the button named in the
// environment variable, then the default button of the style. A named button that the box lacks is
// ignored. The variable and the handler are process-wide, so each test restores what it set. The
// debugger channel is checked through the file it appends to.
TEST(MessageBox, DefaultButtonAndScriptedAnswers) {
  struct Row {
    unsigned int style;
    const char* env;  // null: unset
    int answer;
  } rows[] = {
      {MB_OK, nullptr, IDOK},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, nullptr, IDCANCEL},
      {MB_YESNOCANCEL, nullptr, IDYES},
      {MB_YESNO | MB_DEFBUTTON3, nullptr, IDNO},  // past the last button: the last
      {MB_YESNOCANCEL | MB_DEFBUTTON3, "No", IDNO},
      {MB_YESNO, "cancel", IDYES},  // no such button: the default stands
      {MB_OK, "yes", IDOK},
      {MB_YESNO, "nonsense", IDYES},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.style) + " " + (row.env ? row.env : "-"));
    if (row.env != nullptr) {
      setenv("QXCOMMON_MESSAGEBOX", row.env, 1);
    } else {
      unsetenv("QXCOMMON_MESSAGEBOX");
    }
    EXPECT_EQ(qx::platform::MessageBox("text", "caption", row.style), row.answer);
  }
  unsetenv("QXCOMMON_MESSAGEBOX");
}

int g_calls = 0;
int Handler(const char* text, const char* caption, unsigned int style) {
  ++g_calls;
  EXPECT_STREQ(text, "t");
  // A null caption reaches the handler as an empty string.
  EXPECT_STREQ(caption, "");
  return style == MB_YESNO ? IDNO : IDOK;
}

TEST(MessageBox, AHostHandlerAnswersInstead) {
  // The variable says yes while the handler says no, so the answer shows which of them was asked.
  setenv("QXCOMMON_MESSAGEBOX", "yes", 1);
  EXPECT_EQ(xSetMessageBoxHandler(Handler), nullptr);
  EXPECT_EQ(qx::platform::MessageBox("t", nullptr, MB_YESNO), IDNO);
  EXPECT_EQ(g_calls, 1);
  // Setting a handler returns the previous one, and null removes it, after which the variable
  // counts again.
  EXPECT_EQ(xSetMessageBoxHandler(nullptr), &Handler);
  EXPECT_EQ(qx::platform::MessageBox("t", nullptr, MB_YESNO), IDYES);
  unsetenv("QXCOMMON_MESSAGEBOX");
}

TEST(DebugOutput, AppendsToTheNamedFile) {
  qx::test::TempDir dir;
  const std::string f = dir.File("dbg");
  setenv("QXCOMMON_DEBUG_OUTPUT", f.c_str(), 1);
  qx::platform::DebugOutput("one\n");
  // Null adds nothing, and no newline is supplied: "two" ends the file as given.
  qx::platform::DebugOutput(nullptr);
  qx::platform::DebugOutput("two");
  EXPECT_EQ(qx::test::ReadFile(f), "one\ntwo");
  unsetenv("QXCOMMON_DEBUG_OUTPUT");
}

}  // namespace
