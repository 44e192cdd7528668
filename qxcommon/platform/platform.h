// qxcommon/platform/platform.h — the platform layer.
//
// The library's interface was designed around Windows services; this layer
// gives each service the library calls a small POSIX implementation with the
// results the library relies on, and nothing more. The library calls the
// layer, never the operating system directly, for these services. Each
// service has a header of its own here, named after it; this header gathers
// them. Nothing in this folder is installed.
//
//   clock.h      wall time and the 32-bit millisecond tick count, with a
//                test seam that replaces both
#pragma once

#include "platform/clock.h"
