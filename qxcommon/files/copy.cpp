// qxcommon/files/copy.cpp — copying between streams and named files.
//
// A copy reports how it ended: a read error is not the end of the source
// (13), and a destination this code opened is flushed and closed with its
// result checked, since that is where buffered data meets a full disk (11).
#include <limits.h>
#include <stdio.h>

#include <qxcommon/files.h>

namespace {

constexpr unsigned long kBlock = 4096;
constexpr unsigned long kOpenWait = 5000;

bool Empty(const char* s) { return s == nullptr || s[0] == '\0'; }
bool BadMode(int mode) { return mode != QX_COPY_BINARY && mode != QX_COPY_TEXT; }

// Closes a destination this code opened; 11 when its data could not be written.
int CloseDestination(FILE* to, int rc) {
  const bool flushed = fflush(to) == 0;
  const bool closed = fclose(to) == 0;
  if (rc == 0 && !(flushed && closed)) rc = 11;
  return rc;
}

}  // namespace

int CopyNFromStreamToStream(FILE* from, FILE* to, int /*mode*/, unsigned long count) {
  if (to == nullptr || from == nullptr) return 6;
  char buffer[kBlock];
  unsigned long copied = 0;
  while (copied < count) {
    const unsigned long left = count - copied;
    const size_t chunk = left < kBlock ? left : kBlock;
    const size_t got = fread(buffer, 1, chunk, from);
    if (got > 0 && fwrite(buffer, 1, got, to) < got) return 11;
    if (got < chunk) break;
    copied += chunk;
  }
  return ferror(from) ? 13 : 0;
}

int CopyNFromStreamToFile(FILE* from, const char* toPath, int mode, unsigned long count) {
  if (from == nullptr || Empty(toPath) || BadMode(mode)) return 6;
  FILE* to = FSOpenWithTranslate(toPath, mode == QX_COPY_BINARY ? "wb" : "w", QX_SH_DENYRW, kOpenWait);
  if (to == nullptr) return 12;
  return CloseDestination(to, CopyNFromStreamToStream(from, to, mode, count));
}

int CopyNFromFileToStream(const char* fromPath, FILE* to, int mode, unsigned long count) {
  if (Empty(fromPath) || to == nullptr || BadMode(mode)) return 6;
  FILE* from = FSOpenWithTranslate(fromPath, mode == QX_COPY_BINARY ? "rb" : "r", QX_SH_DENYWR, kOpenWait);
  if (from == nullptr) return 13;
  const int rc = CopyNFromStreamToStream(from, to, mode, count);
  fclose(from);
  return rc;
}

int CopyNFromFileToFile(const char* fromPath, const char* toPath, int mode, unsigned long count) {
  if (Empty(fromPath) || Empty(toPath) || BadMode(mode)) return 6;
  FILE* from = FSOpenWithTranslate(fromPath, mode == QX_COPY_BINARY ? "rb" : "r", QX_SH_DENYWR, kOpenWait);
  if (from == nullptr) return 13;
  const int rc = CopyNFromStreamToFile(from, toPath, mode, count);
  fclose(from);
  return rc;
}

// "To the end" is the largest count there is: a fixed 0xFFFFFFFF would stop
// a source of 4 GiB or more early and call it a success.
int CopyFromStreamToStream(FILE* from, FILE* to, int mode) {
  return CopyNFromStreamToStream(from, to, mode, ULONG_MAX);
}
int CopyFromStreamToFile(FILE* from, const char* toPath, int mode) {
  return CopyNFromStreamToFile(from, toPath, mode, ULONG_MAX);
}
int CopyFromFileToStream(const char* fromPath, FILE* to, int mode) {
  return CopyNFromFileToStream(fromPath, to, mode, ULONG_MAX);
}
int CopyFromFileToFile(const char* fromPath, const char* toPath, int mode) {
  return CopyNFromFileToFile(fromPath, toPath, mode, ULONG_MAX);
}
