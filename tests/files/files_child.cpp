// tests/files/files_child.cpp — the other process of the files tests.
//
//   hold PATH MODE SHARE        open with qxfsopen (no wait), print "ok" or
//                               "fail ERR", keep it open until stdin ends
//   try PATH MODE SHARE         one open: exit 0 opened, 32 sharing
//                               violation, 1 any other failure
//   lock NAME                   enter the critical section (no wait), print
//                               "ok" or "fail", leave once stdin ends
//   lockexit NAME               enter the critical section and exit without
//                               leaving it
//   count NAME COUNTER ROUNDS   once stdin ends, ROUNDS times: enter, add 1 to the number in
//                               COUNTER, leave; exit 0 when every step worked
//   roll PATH MAX LINES TAG     once stdin ends, LINES times: FOpenRolling(PATH, "a", MAX),
//                               one line "TAG n", close; exit 0 when all opened
//   mkdirs PATH                 CCPath(PATH).MakeDirectories(): exit 0 or 1
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <qxcommon/files.h>

#include "platform/sharing.h"

namespace {

void WaitForStdinEnd() {
  char buf[64];
  while (read(0, buf, sizeof buf) > 0) {
  }
}

int Hold(const char* path, const char* mode, int share) {
  FILE* f = qxfsopen(path, mode, share, 0);
  if (f == nullptr) {
    printf("fail %d\n", qx::platform::LastError());
    fflush(stdout);
    return 1;
  }
  printf("ok\n");
  fflush(stdout);
  WaitForStdinEnd();
  fclose(f);
  return 0;
}

int Try(const char* path, const char* mode, int share) {
  FILE* f = qxfsopen(path, mode, share, 0);
  if (f != nullptr) {
    fclose(f);
    return 0;
  }
  return qx::platform::LastError() == 32 ? 32 : 1;
}

int Lock(const char* name, bool leave) {
  if (EnterProcessCriticalSection(name, 0) == 0) {
    printf("fail\n");
    fflush(stdout);
    return 1;
  }
  printf("ok\n");
  fflush(stdout);
  if (!leave) _exit(0);
  WaitForStdinEnd();
  return LeaveProcessCriticalSection(name) == 1 ? 0 : 1;
}

int Count(const char* name, const char* counter, int rounds) {
  WaitForStdinEnd();  // every counter starts at the same moment
  for (int i = 0; i < rounds; ++i) {
    if (EnterProcessCriticalSection(name, 60000) != 1) return 2;
    FILE* f = fopen(counter, "r+");
    if (f == nullptr) return 3;
    long value = 0;
    if (fscanf(f, "%ld", &value) != 1) value = -1000000;
    rewind(f);
    fprintf(f, "%ld\n", value + 1);
    if (fclose(f) != 0) return 4;
    if (LeaveProcessCriticalSection(name) != 1) return 5;
  }
  return 0;
}

int Roll(const char* path, long max, int lines, const char* tag) {
  WaitForStdinEnd();  // every writer starts at the same moment
  for (int i = 0; i < lines; ++i) {
    FILE* f = FOpenRolling(path, "a", max);
    if (f == nullptr) return 2;
    fprintf(f, "%s %06d ....................................\n", tag, i);
    if (fclose(f) != 0) return 3;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  const char* cmd = argv[1];
  if (strcmp(cmd, "hold") == 0 && argc == 5) return Hold(argv[2], argv[3], atoi(argv[4]));
  if (strcmp(cmd, "try") == 0 && argc == 5) return Try(argv[2], argv[3], atoi(argv[4]));
  if (strcmp(cmd, "lock") == 0) return Lock(argv[2], true);
  if (strcmp(cmd, "lockexit") == 0) return Lock(argv[2], false);
  if (strcmp(cmd, "count") == 0 && argc == 5) return Count(argv[2], argv[3], atoi(argv[4]));
  if (strcmp(cmd, "roll") == 0 && argc == 6) return Roll(argv[2], atol(argv[3]), atoi(argv[4]), argv[5]);
  if (strcmp(cmd, "mkdirs") == 0) return CCPath(argv[2]).MakeDirectories() ? 0 : 1;
  return 100;
}
