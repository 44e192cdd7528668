// qxcommon/include/qxcommon/qxcommon.h — every public header of the library.
#pragma once

#include <qxcommon/platform_types.h>
#include <qxcommon/frame.h>
#include <qxcommon/strings.h>
#include <qxcommon/progress.h>
#include <qxcommon/containers.h>
#include <qxcommon/config.h>
#include <qxcommon/graphics.h>
#include <qxcommon/codecs.h>
#include <qxcommon/system.h>
#include <qxcommon/scrambling.h>
#include <qxcommon/threads.h>
#include <qxcommon/scheduler.h>
#include <qxcommon/files.h>
#include <qxcommon/tunnels.h>
#include <qxcommon/locale.h>
#include <qxcommon/diagnostics.h>
