// qxcommon/frame/startup.h — test access to the start-up count (private).
#pragma once

namespace qx::testing {

/// The start-up count, read under the start-up lock.
int StartupCount() noexcept;

}  // namespace qx::testing
