// qxcommon/system/hostinfo.h — the program arguments as the library keeps them.
#pragma once

namespace qx {

/// What xRegisterArguments recorded (0 and null before).
int RegisteredArgumentCount() noexcept;
char** RegisteredArguments() noexcept;

}  // namespace qx
