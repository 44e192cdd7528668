// tests/diagnostics/diag_child.cpp — one trace or event-log scenario per
// process: the trace switches, paths and event source are process-wide and
// cannot be reset, so each test runs its steps in a fresh child.
//
// The arguments are a list of steps, each a word and its fixed arguments;
// results are printed one per line on standard output.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <qxcommon/config.h>
#include <qxcommon/diagnostics.h>
#include <qxcommon/files.h>

#include "platform/sharing.h"

#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Runs a small script taken from the command line: main reads a word, and the matching branch
// pulls its arguments, calls the diagnostics library and prints what came back. Steps run in order
// within one process, so the settings, open event source and assertion flags left by one step are
// seen by the next. Numbers are parsed with base 0, which accepts both 31 and 0x10A.
int Int(const char* s) { return static_cast<int>(strtol(s, nullptr, 0)); }

}  // namespace

// Exit status 3 marks a bad script, either an unknown word or too few arguments. Steps before the
// bad one have already taken effect by then.
int main(int argc, char** argv) {
  // One pair of flags serves all assert steps, so repeated asserts behave like one place in a
  // program being reached again; setflags presets them.
  int ignore = 0, busy = 0;
  for (int i = 1; i < argc;) {
    const std::string op = argv[i++];
    // Reading an argument also moves i forward. Branches with several arguments therefore store
    // them in locals first, because C++ leaves the order in which call arguments are evaluated
    // open.
    auto arg = [&]() -> const char* {
      if (i >= argc) {
        fprintf(stderr, "missing argument after %s\n", op.c_str());
        exit(3);
      }
      return argv[i++];
    };
    if (op == "start") {
      // The settings cache comes up before tracing, and the "end" step takes the two down in
      // reverse order.
      IniCacheStartup();
      printf("start=%d\n", trace_startup());
    } else if (op == "cache") {
      // Starts the cache without trace_startup, so a test can read switches from the file as
      // written, before start-up rewrites them.
      IniCacheStartup();
    } else if (op == "end") {
      trace_cleanup();
      IniCacheCleanup();
    } else if (op == "cleanup") {
      trace_cleanup();
    } else if (op == "cat") {
      const char* c = arg();
      printf("%s=%d\n", c, xTraceCategoryGet(c));
    } else if (op == "catnull") {
      printf("null=%d\n", xTraceCategoryGet(nullptr));
    } else if (op == "catset") {
      const char* c = arg();
      xTraceCategorySet(c, Int(arg()));
    } else if (op == "switches") {
      printf("traces=%d asserts=%d syntax=%d\n", xTracesGet(), xAssertsGet(), xSyntaxGet());
    } else if (op == "traces") {
      xTracesSet(Int(arg()));
    } else if (op == "paths") {
      CCPath ini, log;
      xTraceInifileGet(ini);
      xTraceLogfileGet(log);
      printf("ini=%s\nlog=%s\n", ini.FullPath(), log.FullPath());
    } else if (op == "setlog") {
      const char* p = arg();
      // A command line cannot carry a null pointer, so the word "(null)" stands for one here and
      // in several later steps.
      printf("setlog=%d\n", xTraceLogfileSet(strcmp(p, "(null)") == 0 ? nullptr : p));
    } else if (op == "log") {  // CATEGORY FILE LINE FORMAT INT
      const char* c = arg();
      const char* f = arg();
      const int line = Int(arg());
      const char* fmt = arg();
      _qxlog(c, f, line, fmt, Int(arg()));
    } else if (op == "logs") {  // CATEGORY FILE LINE FORMAT TEXT
      const char* c = arg();
      const char* f = arg();
      const int line = Int(arg());
      const char* fmt = arg();
      _qxlog(c, f, line, fmt, arg());
    } else if (op == "lognullcat") {
      _qxlog(nullptr, "a.cpp", 1, "x\n");
    } else if (op == "lognullfile") {
      _qxlog("net", nullptr, 1, "x\n");
    } else if (op == "lognullfmt") {
      _qxlog("net", "a.cpp", 1, nullptr);
    } else if (op == "big") {  // LENGTH
      std::string s(static_cast<size_t>(Int(arg())), 'x');
      _qxlog("big", "a.cpp", 1, "%s\n", s.c_str());
    } else if (op == "errno") {
      // Different values are set before the two calls and read back after them. The first pair is
      // saved in locals because the second round overwrites both.
      errno = 1234;
      qx::platform::SetLastError(32);
      _qxlog("net", "a.cpp", 1, "x\n");
      int a = errno;
      const int last_a = qx::platform::LastError();
      errno = 4321;
      qx::platform::SetLastError(5);
      _qxassert("e", "a.cpp", 1, 0, 0, &ignore, &busy);
      printf("errno=%d,%d last=%d,%d\n", a, errno, last_a, qx::platform::LastError());
    } else if (op == "assert") {  // EXPRESSION FILE LINE
      const char* e = arg();
      const char* f = arg();
      const int line = Int(arg());
      _qxassert(strcmp(e, "(null)") == 0 ? nullptr : e, f, line, 0, 0, &ignore, &busy);
      printf("ignore=%d busy=%d\n", ignore, busy);
    } else if (op == "setflags") {
      ignore = Int(arg());
      busy = Int(arg());
    } else if (op == "threads") {  // THREADS LINES
      // Declarators in one declaration are evaluated left to right, so the thread count is read
      // before the line count.
      const int t = Int(arg()), n = Int(arg());
      std::vector<std::thread> ts;
      for (int k = 0; k < t; ++k) {
        ts.emplace_back([k, n] {
          // The thread number is passed as the source line too, so prefix and text of a line can
          // be checked against each other.
          for (int j = 0; j < n; ++j) _qxlog("mt", "worker.cpp", k, "thread %d line %d of a longer text\n", k, j);
        });
      }
      for (std::thread& th : ts) th.join();
    } else if (op == "evopen") {
      const char* s = arg();
      const char* l = arg();
      const char* m = arg();
      const char* c = arg();
      printf("open=%d\n", EventLogOpen(s, l, m, c));
    } else if (op == "evadd") {  // TYPE ID TEXT
      const unsigned short type = static_cast<unsigned short>(Int(arg()));
      // Parsed as unsigned long and not through Int, so an id such as 0x100000007 reaches the
      // library uncut where long has 64 bits.
      const unsigned long id = strtoul(arg(), nullptr, 0);
      const char* strings[] = {arg()};
      printf("add=%d\n", EventLogAddMessage(type, id, 1, strings));
    } else if (op == "evaddbad") {
      const char* strings[] = {nullptr, "b"};
      printf("nullstrings=%d nullentry=%d\n", EventLogAddMessage(1, 5, 2, nullptr),
             EventLogAddMessage(1, 6, 2, strings));
    } else if (op == "evlevel") {
      printf("level=%d\n", EventLogSetLevel(static_cast<unsigned short>(Int(arg()))));
    } else if (op == "evclose") {
      EventLogClose();
    } else if (op == "svcreg") {  // ARGV0 SOURCE
      // Taken straight from argv because the library wants a char*, while arg() returns a const
      // one. The arg() call that follows advances i and exits if the word is absent, before a0 is
      // used.
      char* a0 = argv[i];
      arg();
      const char* src = arg();
      char* av[] = {strcmp(a0, "(null)") == 0 ? nullptr : a0, nullptr};
      ServiceLogRegister(1, av, src, "text");
    } else if (op == "svclog") {
      const unsigned short type = static_cast<unsigned short>(Int(arg()));
      ServiceLog(type, strtoul(arg(), nullptr, 0));
    } else if (op == "svclog1") {
      const unsigned short type = static_cast<unsigned short>(Int(arg()));
      const unsigned long id = strtoul(arg(), nullptr, 0);
      const char* t = arg();
      ServiceLog1(type, id, strcmp(t, "(null)") == 0 ? nullptr : t);
    } else if (op == "svcthreads") {  // THREADS MESSAGES: service and host reports at once
      const int t = Int(arg()), n = Int(arg());
      std::vector<std::thread> ts;
      for (int k = 0; k < t; ++k) {
        ts.emplace_back([k, n] {
          // Ids stay distinct between threads for up to 1000 messages: thread 2, message 5 gives
          // 2005.
          for (int j = 0; j < n; ++j) ServiceLog1(4, static_cast<unsigned long>(k * 1000 + j), "svc");
        });
      }
      int ok = 0;
      // The main thread reports for the host while the service threads are still running; they are
      // joined afterwards.
      for (int j = 0; j < n; ++j) {
        const char* strings[] = {"host"};
        ok += EventLogAddMessage(4, 9, 1, strings);
      }
      for (std::thread& th : ts) th.join();
      printf("hostok=%d\n", ok);
    } else if (op == "svcexit") {
      // ServiceLogExit ends the process, so the flush at the bottom of the loop is not reached.
      fflush(stdout);
      ServiceLogExit(strtoul(arg(), nullptr, 0));
    } else {
      fprintf(stderr, "unknown step %s\n", op.c_str());
      return 3;
    }
    // Flushing after each step keeps earlier results even if a later step ends the process, as an
    // assertion answered No does.
    fflush(stdout);
  }
  return 0;
}
