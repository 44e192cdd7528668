// qxcommon/platform/debugout.h — the debugger channel (OutputDebugStringA).
//
// Text goes to the file named by $QXCOMMON_DEBUG_OUTPUT when it is set
// (appended, each text with one write, so lines of different processes do
// not interleave), else to standard error while a debugger is attached
// (TracerPid non-zero in /proc/self/status), else nowhere.
#pragma once

namespace qx::platform {

/// Writes `text` (null: nothing) unchanged to the debugger channel.
void DebugOutput(const char* text) noexcept;

}  // namespace qx::platform
