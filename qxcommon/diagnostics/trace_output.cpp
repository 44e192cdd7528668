// qxcommon/diagnostics/trace_output.cpp — trace lines, assertion reports
// and the trace time.
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>
#include <qxcommon/strings.h>
#include <qxcommon/system.h>

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "diagnostics/trace_line.h"
#include "diagnostics/trace_state.h"
#include "platform/debugout.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/sharing.h"

namespace {

constexpr unsigned int kLineLimit = 0x10000;
constexpr int kTraceBox = 32;
constexpr int kAssertBox = 64;

// The caller's errno and last file error are theirs: the lookup and the
// output touch files.
class KeepErrno {
 public:
  KeepErrno() noexcept : saved_(errno), last_error_(qx::platform::LastError()) {}
  ~KeepErrno() {
    qx::platform::SetLastError(last_error_);
    errno = saved_;
  }

 private:
  int saved_;
  int last_error_;
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the base name of `file` lies, by the path object's rules: the part
// after the last separator, or between the last two when the name ends in
// one; nothing for a bare drive ("C:") or root. Worked out in place, so no
// copy can fail and leave it out.
void BaseNameSpan(const char* file, size_t* from, size_t* to) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  const size_t n = strlen(file);
  size_t s = kNone, p = kNone;  // just after the last and the one before
  for (size_t i = 0; i < n; ++i) {
    if (IsSeparator(file[i])) {
      p = s;
      s = i + 1;
    }
  }
  const size_t d = n >= 2 && file[1] == ':' ? 2 : 0;
  *from = *to = 0;
  if ((n == 2 && d == 2) || (n == 1 && IsSeparator(file[0]))) return;
  if (s == kNone) {
    *from = d;
    *to = n;
  } else if (s == n) {
    if (p != kNone) {
      *from = p;
      *to = n - 1;
    } else if (n > d + 1) {
      *from = d;
      *to = n - 1;
    }
  } else {
    *from = s;
    *to = n;
  }
  if (*to < *from) *to = *from;
}

// "(%12s:%-4d)[%-8s] " into `out`, the base name cut to 12 characters;
// false when memory ran out. Built with the formatter from fixed formats,
// so whatever the names hold is text.
bool Prefix(CCString& out, const char* file, int line, const char* category) {
  char base[13] = "";
  if (file != nullptr) {
    size_t start = 0, end = 0;
    BaseNameSpan(file, &start, &end);
    snprintf(base, sizeof base, "%.*s", static_cast<int>(end - start), file + start);
  }
  return out.FormatNVARGS(3, "(%12s:%-4d)[%-8s] ", base, line, category) == 0;
}

enum class After { kContinue, kExit };

// The output step; the caller holds the log lock.
After Output(const char* text, int outputs, int* ignore) {
  if (outputs & QX_TRACE_LOG) {
    // A log that cannot be opened loses only the log's copy of the line.
    qx::platform::NativePath native(qx::diag::LogPathLocked());
    if (native.ok()) {
      if (FILE* f = fopen(native.c_str(), "a")) {
        fputs(text, f);
        fclose(f);
      }
    }
  }
  if (outputs & QX_TRACE_STDOUT) {
    fputs(text, stdout);
    fflush(stdout);
  }
  if (outputs & QX_TRACE_DEBUGGER) qx::platform::DebugOutput(text);
  if ((outputs & QX_TRACE_POPUP) == 0) return After::kContinue;
  if (outputs & kTraceBox) {
    qx::platform::MessageBox(text, "Trace Message",
                             MB_OK | MB_ICONEXCLAMATION | MB_TOPMOST | MB_SERVICE_NOTIFICATION);
  } else if (outputs & kAssertBox) {
    CCString box;
    box.FormatNVARGS(1,
                     "%s\r\n[Yes] will continue the program.\r\n[No] will exit the program.\r\n"
                     "[Cancel] will BREAK in order to debug the program.",
                     text);
    const int answer = qx::platform::MessageBox(
        box, "Assertion Failed",
        MB_YESNOCANCEL | MB_ICONHAND | MB_DEFBUTTON3 | MB_TOPMOST | MB_SERVICE_NOTIFICATION);
    if (answer == IDYES) {
      const int again = qx::platform::MessageBox(
          "Ignore this assertion the next timeit occurs in the execution of this program?",
          "Assertion Failed", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST | MB_SERVICE_NOTIFICATION);
      if (again == IDYES) std::atomic_ref<int>(*ignore).store(1, std::memory_order_relaxed);
    } else if (answer == IDNO) {
      return After::kExit;
    }
  }
  return After::kContinue;
}

}  // namespace

namespace qx::diag {

bool BuildTraceLine(CCString& text, const char* category, const char* file, int line, const char* format,
                    va_list args) noexcept {
  // The prefix is formatted on its own and the caller's format after it, so
  // a '%' in the names never meets the caller's arguments.
  errno = 0;
  if (!Prefix(text, file, line, category)) return false;
  if (text.Length() >= kLineLimit) {
    text.NCopy(text, kLineLimit);
    return true;
  }
  CCString body;
  // A conversion the formatter refuses ends the text where it stands; one
  // that memory did not let it make drops the line.
  if (xvsnprintf(body, kLineLimit - text.Length(), format, args) < 0 && errno == ENOMEM) return false;
  return text.Concat(body) == 0;
}

}  // namespace qx::diag

QX_BEGIN_EXTERN_C

void _qxlog(const char* category, const char* file, int line, const char* format, ...) {
  if (!qx::diag::TracesOn()) return;
  KeepErrno keep;
  const int outputs = xTraceCategoryGet(category);
  if (outputs == 0 || format == nullptr) return;

  qx::GlobalLockGuard guard(qx::diag::LogLock());
  CCString text;
  va_list args;
  va_start(args, format);
  const bool whole = qx::diag::BuildTraceLine(text, category, file, line, format, args);
  va_end(args);
  // A torn line would run into the next one in the log: none is written.
  if (whole) Output(text, outputs | kTraceBox, nullptr);
}

void _qxassert(const char* expression, const char* file, int line, int, int, int* ignore, int* busy) {
  if (!qx::diag::AssertsOn() || ignore == nullptr || busy == nullptr) return;
  if (std::atomic_ref<int>(*ignore).load(std::memory_order_relaxed) != 0) return;
  KeepErrno keep;
  std::atomic_ref<int> busyFlag(*busy);
  // One report per site at a time, whichever thread fails it.
  if (busyFlag.exchange(1, std::memory_order_acq_rel) != 0) return;
  const int outputs = xTraceCategoryGet("assert");
  if (outputs == 0) {
    busyFlag.store(0, std::memory_order_release);
    return;
  }
  After after;
  {
    qx::GlobalLockGuard guard(qx::diag::LogLock());
    char when[32];
    TraceCurrTime(when, sizeof when);
    CCString base;
    {
      CCPath path(file);
      char cut[13];
      snprintf(cut, sizeof cut, "%s", path.Basename());
      base.Copy(cut);
    }
    CCString text;
    text.FormatNVARGS(5, "(%12s:%-4d)[%-8s] %s failed assertion (%s)\r\n", static_cast<const char*>(base),
                      line, "assert", expression, when);
    after = Output(text, outputs | kAssertBox, ignore);
  }
  // exit() runs with the log lock left, so other threads' traces finish.
  if (after == After::kExit) exit(1);
  busyFlag.store(0, std::memory_order_release);
}

char* TraceCurrTime(char* buffer, int size) {
  if (buffer == nullptr) return nullptr;
  const time_t now = time(nullptr);
  struct tm tm;
  if (size >= 26 && xLocaltime(&now, &tm) != nullptr && xAsctime(&tm, buffer, size) != nullptr) {
    buffer[19] = '\0';
  } else if (size >= 1) {
    buffer[0] = '\0';
  }
  return buffer;
}

QxMessageBoxHandler xSetMessageBoxHandler(QxMessageBoxHandler handler) {
  return qx::platform::SetMessageBoxHandler(handler);
}

QX_END_EXTERN_C

CCString& TraceCurrTime(CCString& text) {
  char buffer[260];
  TraceCurrTime(buffer, sizeof buffer);
  text.Copy(buffer);
  return text;
}
