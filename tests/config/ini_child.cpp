// tests/config/ini_child.cpp — a second process for the settings-cache tests.
//
//   ini_child write FILE PREFIX COUNT      sets PREFIX0 .. PREFIXn-1 in [s]
//   ini_child increment FILE COUNT LOCK    adds 1 to [s] n, COUNT times, under
//                                          the process critical section LOCK
//   ini_child churn FILE KEYS              rewrites KEYS keys of [s] with one
//                                          generation number, forever
//   ini_child hold FILE MS                 holds FILE denying all access for MS
//   ini_child fill FILE BYTES              writes a large value with the file
//                                          size limited to BYTES
// Prints what the parent needs on standard output; exit 0 when every call
// gave the result expected.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include <qxcommon/config.h>
#include <qxcommon/files.h>

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string cmd = argv[1];
  const char* file = argv[2];
  if (cmd == "hold") {
    FILE* f = qxfsopen(file, "r", QX_SH_DENYRW, 0);
    if (f == nullptr) return 1;
    printf("held\n");
    fflush(stdout);
    usleep(static_cast<useconds_t>(atoi(argv[3])) * 1000);
    fclose(f);
    return 0;
  }
  if (cmd == "fill") {
    // The limit stands in for a full disk; the signal would end us first.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(atol(argv[3]));
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 2;
  }
  if (IniCacheStartup() != 1) return 2;
  int ok = 1;
  if (cmd == "write" && argc == 5) {
    const int n = atoi(argv[4]);
    for (int i = 0; i < n; ++i) {
      const std::string key = std::string(argv[3]) + std::to_string(i);
      ok &= xWritePrivateProfileString("s", key.c_str(), std::to_string(i).c_str(), file);
    }
  } else if (cmd == "increment" && argc == 5) {
    const int n = atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      if (EnterProcessCriticalSection(argv[4], 120000) != 1) return 3;
      const int v = xGetPrivateProfileInt("s", "n", 0, file);
      ok &= xWritePrivateProfileInt("s", "n", v + 1, file);
      LeaveProcessCriticalSection(argv[4]);
    }
  } else if (cmd == "churn") {
    const int keys = atoi(argv[3]);
    for (long gen = 1;; ++gen) {
      _IniDiskAccess(file, 0);
      const std::string value = "gen" + std::to_string(gen) + std::string(static_cast<size_t>(gen % 50), 'x');
      for (int i = 0; i < keys; ++i) {
        xWritePrivateProfileString("s", ("k" + std::to_string(i)).c_str(), value.c_str(), file);
      }
      _IniDiskAccess(file, 1);
      if (gen == 1) {
        printf("started\n");
        fflush(stdout);
      }
    }
  } else if (cmd == "fill") {
    const std::string big(8192, 'v');
    const int r = xWritePrivateProfileString("s", "big", big.c_str(), file);
    char buf[16];
    xGetPrivateProfileString("s", "big", "", buf, sizeof buf, file);
    printf("%d %s\n", r, buf);
    IniCacheCleanup();
    return 0;
  } else {
    return 2;
  }
  IniCacheCleanup();
  return ok == 1 ? 0 : 1;
}
