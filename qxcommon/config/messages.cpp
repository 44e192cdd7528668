// qxcommon/config/messages.cpp — message strings and their placeholders.
//
// The message cache is a second CIniFileTable behind a lock of its own, so
// a slow settings write never holds up a message lookup. Its records have
// disk access switched off at every lookup: a file is read once, at its
// first use, and nothing is ever written back.
//
// Expansion works over an array of arguments with their count. The C-style
// variadic entries cannot know how many arguments the caller passed; they
// take exactly as many as the format consumes (found by a first walk) and
// hand them over as an array. A message file whose "%12" once took twelve
// arguments now takes one (one digit selects), so a data file can no longer
// make the code read arguments nobody passed.
//
// Bad input:
//   - a bad placeholder, or one beyond the arguments given: -1, empty text
//   - a null argument: expands as empty
//   - format, default or arguments inside the output string: the result is
//     built aside and stored at the end
#include <stdarg.h>
#include <string.h>

#include <qxcommon/codecs.h>
#include <qxcommon/config.h>
#include <qxcommon/strings.h>

#include "config/ini_records.h"
#include "frame/memory.h"
#include "threads/global_lock.h"

namespace qx {
namespace {

GlobalLock g_message_lock;
CIniFileTable* g_messages = nullptr;  // guarded by g_message_lock

const char kEmpty[] = "";

enum class Step { kText, kEscape, kNext, kNumber, kBad };

// What the placeholder at `p` (a '%' or a backslash) is.
Step Classify(const char* p, int* number) {
  if (p[0] == '\\') return p[1] == '%' ? Step::kEscape : Step::kText;
  if (p[0] != '%') return Step::kText;
  const char c = p[1];
  if (c == 'c' || c == 'd' || c == 's') return Step::kNext;
  if (c >= '1' && c <= '4') {
    *number = c - '0';
    return Step::kNumber;
  }
  return Step::kBad;
}

// How many arguments the walk of `format` takes before it ends or fails.
size_t ArgumentsTaken(const char* format) {
  size_t taken = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    int n = 0;
    switch (Classify(p, &n)) {
      case Step::kText:
        break;
      case Step::kEscape:
        ++p;
        break;
      case Step::kNext:
        ++taken;
        ++p;
        break;
      case Step::kNumber:
        if (taken < static_cast<size_t>(n)) taken = static_cast<size_t>(n);
        ++p;
        break;
      case Step::kBad:
        return taken;
    }
  }
  return taken;
}

const char* Arg(const char* const* args, size_t i) {
  return args[i] != nullptr ? args[i] : kEmpty;
}

// The expansion into `out`; 0 or -1.
int Expand(CCString& out, const char* format, const char* const* args, size_t count) {
  size_t taken = 0;
  const char* run = format;  // start of the plain text not yet copied
  for (const char* p = format;; ++p) {
    int n = 0;
    const Step step = *p == '\0' ? Step::kText : Classify(p, &n);
    if (*p != '\0' && step == Step::kText) continue;
    if (p > run && out.NConcat(run, static_cast<unsigned int>(p - run)) < 0) return -1;
    if (*p == '\0') return 0;
    const char* piece = nullptr;
    switch (step) {
      case Step::kEscape:
        piece = "%";
        break;
      case Step::kNext:
        if (taken >= count) return -1;
        piece = Arg(args, taken++);
        break;
      case Step::kNumber:
        if (static_cast<size_t>(n) > count) return -1;
        if (taken < static_cast<size_t>(n)) taken = static_cast<size_t>(n);
        piece = Arg(args, static_cast<size_t>(n) - 1);
        break;
      case Step::kText:
      case Step::kBad:
        return -1;
    }
    if (out.Concat(piece) < 0) return -1;
    ++p;  // the character after '%' or '\'
    run = p + 1;
  }
}

// The variadic arguments that `format` takes, as an array of `*count`;
// `small` when it is large enough, else a block the caller frees; null
// when memory is short.
const char** CollectArguments(const char* format, va_list ap, const char** small, size_t cap,
                              size_t* count) {
  *count = format != nullptr ? ArgumentsTaken(format) : 0;
  const char** list = small;
  if (*count > cap) {
    list = static_cast<const char**>(qx::Malloc(*count * sizeof(const char*)));
    if (list == nullptr) return nullptr;
  }
  for (size_t i = 0; i < *count; ++i) list[i] = va_arg(ap, const char*);
  return list;
}

}  // namespace
}  // namespace qx

int xExpandStringArgs(CCString& text, const char* format, const char* const* args, size_t count) {
  if (format == nullptr) return -1;
  if (args == nullptr) count = 0;
  CCString out;
  if (qx::Expand(out, format, args, count) != 0) {
    text = static_cast<const char*>(nullptr);
    return -1;
  }
  if (text.Copy(out) < 0) {
    text = static_cast<const char*>(nullptr);
    return -1;
  }
  return 0;
}

int xExpandString(CCString& text, const char* format, ...) {
  const char* small[16];
  size_t count = 0;
  va_list ap;
  va_start(ap, format);
  const char** list = qx::CollectArguments(format, ap, small, 16, &count);
  va_end(ap);
  if (list == nullptr) {
    text = static_cast<const char*>(nullptr);
    return -1;
  }
  const int r = xExpandStringArgs(text, format, list, count);
  if (list != small) qx::Free(list);
  return r;
}

CCString& xGetFormatedMessageStringArgs(CCString& text, const char* section, const char* key,
                                        const char* defaultValue, const char* file,
                                        const char* const* args, size_t count) {
  // The default may lie in `text`: take it before emptying `text`.
  CCString message(xGetMessageString(section, key, defaultValue, file));
  text = static_cast<const char*>(nullptr);
  if (strchr(message, '%') == nullptr) {
    if (text.Copy(message) < 0) text = static_cast<const char*>(nullptr);
    return text;
  }
  (void)xExpandStringArgs(text, message, args, count);
  return text;
}

CCString& xGetFormatedMessageString(CCString& text, const char* section, const char* key,
                                    const char* defaultValue, const char* file, ...) {
  CCString message(xGetMessageString(section, key, defaultValue, file));
  const char* small[16];
  size_t count = 0;
  va_list ap;
  va_start(ap, file);
  const char** list = qx::CollectArguments(message, ap, small, 16, &count);
  va_end(ap);
  if (list == nullptr) {
    text = static_cast<const char*>(nullptr);
    return text;
  }
  (void)xGetFormatedMessageStringArgs(text, nullptr, nullptr, message, "", list, count);
  if (list != small) qx::Free(list);
  return text;
}

QX_BEGIN_EXTERN_C

const char* xGetMessageString(const char* section, const char* key, const char* defaultValue,
                              const char* file) {
  if (defaultValue == nullptr) return qx::kEmpty;
  if (section == nullptr || *section == '\0' || key == nullptr || *key == '\0' ||
      file == nullptr || *file == '\0') {
    return defaultValue;
  }
  qx::GlobalLockGuard guard(qx::g_message_lock);
  if (qx::g_messages == nullptr) return defaultValue;
  qx::CIniFile* f = qx::g_messages->FindFile(file);
  if (f == nullptr) return defaultValue;
  f->flags |= qx::kIniDiskAccessOff;
  // A file that could not be read is tried again at the next lookup.
  if (f->Refresh() != 0) return defaultValue;
  qx::CIniSection* s = f->FindSection(section);
  const char* v = s != nullptr ? s->GetValue(key) : nullptr;
  return v != nullptr ? NonwhiteConst(v) : defaultValue;
}

int MessageStoreStartup(void) {
  qx::GlobalLockGuard guard(qx::g_message_lock);
  if (qx::g_messages == nullptr) qx::g_messages = qx::New<qx::CIniFileTable>();
  return qx::g_messages != nullptr ? 1 : 0;
}

int MessageStoreCleanup(void) {
  qx::GlobalLockGuard guard(qx::g_message_lock);
  qx::Delete(qx::g_messages);
  qx::g_messages = nullptr;
  return 1;
}

QX_END_EXTERN_C
