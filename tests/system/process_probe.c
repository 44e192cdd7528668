/* tests/system/process_probe.c — a child for the process tests.
 *
 *   process_probe REPORT EXIT [WORD...]
 *
 * Writes to the file REPORT, each record closed by a NUL: "A" + each WORD,
 * "E" + each environment entry, "F" + the number of each open descriptor
 * above 2. Then exits with EXIT, or with "term" ends itself by SIGTERM. */
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) return 100;
  char fds[4096] = "";
  size_t used = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == NULL) return 101;
  const int own = dirfd(dir);
  struct dirent* e;
  while ((e = readdir(dir)) != NULL) {
    const int fd = atoi(e->d_name);
    if (e->d_name[0] < '0' || e->d_name[0] > '9' || fd <= 2 || fd == own) continue;
    used += (size_t)snprintf(fds + used, sizeof fds - used, "F%d", fd) + 1;
    if (used >= sizeof fds - 16) break;
  }
  closedir(dir);

  FILE* report = fopen(argv[1], "wb");
  if (report == NULL) return 102;
  for (int i = 3; i < argc; ++i) fprintf(report, "A%s%c", argv[i], 0);
  for (char** env = environ; *env != NULL; ++env) fprintf(report, "E%s%c", *env, 0);
  fwrite(fds, 1, used, report);
  if (fclose(report) != 0) return 103;

  if (strcmp(argv[2], "term") == 0) raise(SIGTERM);
  return atoi(argv[2]);
}
