// qxcommon/platform/msgbox.h — message boxes.
//
// There is no desktop to show a box on. A host may install one process-wide
// handler that shows the box its own way; without one, the box is written to
// standard error and the default button answers it, so a service never
// blocks waiting for a user who is not there. $QXCOMMON_MESSAGEBOX ("yes",
// "no", "cancel", "ok", case ignored) answers every box that has such a
// button, for scripts and tests.
#pragma once

namespace qx::platform {

/// A host's way of showing a box: returns the button chosen (IDOK, IDCANCEL,
/// IDYES, IDNO).
using MessageBoxHandler = int (*)(const char* text, const char* caption, unsigned int style);

/// Installs `handler` for the whole process (null: the built-in behaviour);
/// returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) noexcept;

/// Shows `text` (null: "") with `caption` (null: "") and returns the answer.
/// The buttons are `style & 0xF` (0 OK, 1 OK/Cancel, 3 Yes/No/Cancel, 4
/// Yes/No, others OK); the default button is `(style >> 8) & 0xF` (0 the
/// first, 2 the third), the last one when the set is shorter.
int MessageBox(const char* text, const char* caption, unsigned int style) noexcept;

}  // namespace qx::platform
