// qxcommon/platform/registry.cpp — the file-backed registry store.
#include "platform/registry.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/bytebuf.h"
#include "frame/memory.h"

namespace qx::platform {
namespace {

// Keeps each registry key as one text file: a header line, then one line per value. Creating a key
// encodes its path into a file name, loads the existing values and writes the file back; the
// returned handle carries those lines in memory. Setting a value rebuilds the lines and replaces
// the whole file, so closing only frees memory.
constexpr size_t kMaxName = 240;

// Control characters, '%' and '=' would break the file's lines.
void AddEscaped(TextBuffer& t, const char* s, size_t k) {
  // With '=' escaped, the first '=' on a line ends the name: "a=b" is written as "a%3Db".
  for (size_t i = 0; i < k; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f || c == '%' || c == '=') {
      char e[4];
      snprintf(e, sizeof e, "%%%02X", c);
      t.Add(e, 3);
    } else {
      t.Add(&s[i], 1);
    }
  }
}

// Between calls, body mirrors what the handle last loaded or stored; header is built once at
// creation and written again with every store.
struct Key {
  char file[PATH_MAX];
  char dir[PATH_MAX];
  TextBuffer header;  // the "[KEY PATH]" line
  TextBuffer body;    // the "name=..." lines, each ending in LF
};

const char* StoreDir() {
  const char* d = getenv("QXCOMMON_REGISTRY_DIR");
  return d != nullptr && *d != '\0' ? d : "/var/lib/qxcommon/registry";
}

bool MakeDirs(const char* path) {
  char buf[PATH_MAX];
  const size_t n = strlen(path);
  if (n == 0 || n >= sizeof buf) return false;
  memcpy(buf, path, n + 1);
  // Creates each prefix in turn: "/a/b" makes "/a", then "/a/b" when the loop reaches the NUL.
  // Starting at 1 skips the root slash.
  for (size_t i = 1; i <= n; ++i) {
    if (buf[i] == '/' || buf[i] == '\0') {
      const char keep = buf[i];
      buf[i] = '\0';
      if (mkdir(buf, 0755) != 0 && errno != EEXIST) return false;
      buf[i] = keep;
    }
  }
  // EEXIST is also reported for a plain file, so the final path must prove to be a directory.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // A write may take only part of the data; the loop goes on from where it stopped.
    const ssize_t k = write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Replaces the key's file with `text`: a temporary file in the same
// directory, synced, renamed over it.
bool Replace(const Key& k, const char* text, size_t n) {
  char tmp[PATH_MAX];
  if (snprintf(tmp, sizeof tmp, "%s/.tmp.XXXXXX", k.dir) >= static_cast<int>(sizeof tmp)) return false;
  const int fd = mkostemp(tmp, O_CLOEXEC);
  if (fd < 0) return false;
  // The sync comes before the rename, so the key's name never moves to contents that have not been
  // flushed. On failure the old file stays in place.
  const bool ok = WriteAll(fd, text, n) && fsync(fd) == 0;
  close(fd);
  if (!ok || rename(tmp, k.file) != 0) {
    unlink(tmp);
    return false;
  }
  return true;
}

bool Store(Key& k, const char* header, size_t headerLen) {
  TextBuffer all;
  all.Add(header, headerLen);
  all.Add(k.body.c_str(), k.body.size());
  return all.ok() && Replace(k, all.c_str(), all.size());
}

// Reads the file's value lines (after its header line) into `body`; a
// missing file gives none.
bool Load(Key& k) {
  const int fd = open(k.file, O_RDONLY | O_CLOEXEC);
  // Only a missing file counts as an empty key. Any other open error must fail, or
  // RegistryCreateKey would overwrite existing values with none.
  if (fd < 0) return errno == ENOENT;
  TextBuffer raw;
  char chunk[4096];
  for (;;) {
    const ssize_t r = read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    raw.Add(chunk, static_cast<size_t>(r));
  }
  close(fd);
  if (!raw.ok()) return false;
  const char* lf = strchr(raw.c_str(), '\n');
  if (lf != nullptr) k.body.Add(lf + 1);
  return k.body.ok();
}

}  // namespace

// Flattens a key path into one file name, so "Software\App" becomes "software%5Capp.key", 18
// characters. Lower-casing lets spellings that differ in ASCII case share a file. Returns 0 with
// an empty output when the name does not fit.
size_t EncodeKeyPath(const char* keyPath, char* out, size_t cap) noexcept {
  if (keyPath == nullptr || out == nullptr || cap == 0) return 0;
  static const char kHex[] = "0123456789ABCDEF";
  const size_t limit = cap - 1 < kMaxName ? cap - 1 : kMaxName;
  size_t n = 0;
  bool start = true;  // at the start of a component
  auto put = [&](char c) {
    if (n >= limit) return false;
    out[n++] = c;
    return true;
  };
  for (const char* s = keyPath;; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c == 0) break;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    // A dot that opens a component is encoded, so "..\x" gives "%2E.%5Cx.key" and cannot climb out
    // of the store.
    const bool plain = ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
                        c == '.' || c == '-') &&
                       !(c == '.' && start);
    if (plain) {
      if (!put(static_cast<char>(c))) return out[0] = '\0', 0;
    } else if (!put('%') || !put(kHex[c >> 4]) || !put(kHex[c & 15])) {
      out[0] = '\0';
      return 0;
    }
    start = c == '\\';
  }
  for (const char* t = ".key"; *t; ++t) {
    if (!put(*t)) {
      out[0] = '\0';
      return 0;
    }
  }
  out[n] = '\0';
  return n;
}

void* RegistryCreateKey(const char* keyPath) noexcept {
  char name[kMaxName + 1];
  if (EncodeKeyPath(keyPath, name, sizeof name) == 0) return nullptr;
  const char* dir = StoreDir();
  Key* k = qx::New<Key>();
  if (k == nullptr) return nullptr;
  // snprintf returns the length it wanted, so a result at or above the buffer size means the path
  // was cut. Loading must precede the store below, which rewrites the file from body.
  if (snprintf(k->dir, sizeof k->dir, "%s", dir) >= static_cast<int>(sizeof k->dir) ||
      snprintf(k->file, sizeof k->file, "%s/%s", dir, name) >= static_cast<int>(sizeof k->file) ||
      !MakeDirs(dir) || !Load(*k)) {
    qx::Delete(k);
    return nullptr;
  }
  // Creating the key writes its file, so a store we cannot write fails here
  // as an unwritable hive would.
  TextBuffer& h = k->header;
  h.Add("[");
  AddEscaped(h, keyPath, strlen(keyPath));
  h.Add("]\n");
  if (!h.ok() || !Store(*k, h.c_str(), h.size())) {
    qx::Delete(k);
    return nullptr;
  }
  return k;
}

bool RegistrySetValue(void* key, const char* name, uint32_t type, const void* data,
                      uint32_t size) noexcept {
  if (key == nullptr || name == nullptr || *name == '\0' || data == nullptr) return false;
  if (type != 4 && type != 1) return false;
  // Type 4 is a number of exactly four bytes; type 1 is text, cut at its first NUL or at size, so
  // it needs no terminator.
  if (type == 4 && size != 4) return false;
  Key& k = *static_cast<Key*>(key);

  TextBuffer line;
  AddEscaped(line, name, strlen(name));
  // Measured before the value is added, and on the escaped name, because the stored lines hold
  // escaped names too.
  const size_t nameLen = line.size();
  if (type == 4) {
    uint32_t v;
    memcpy(&v, data, 4);
    char d[24];
    // Eight hex digits, so 80 is stored as "=dword:00000050".
    snprintf(d, sizeof d, "=dword:%08X\n", static_cast<unsigned int>(v));
    line.Add(d);
  } else {
    const char* s = static_cast<const char*>(data);
    size_t len = 0;
    while (len < size && s[len] != '\0') ++len;
    line.Add("=sz:");
    AddEscaped(line, s, len);
    line.Add("\n");
  }

  // The other values stay; names match without regard to case.
  TextBuffer body;
  const char* p = k.body.c_str();
  while (*p) {
    const char* e = strchr(p, '\n');
    const size_t len = e != nullptr ? static_cast<size_t>(e - p + 1) : strlen(p);
    // The '=' test demands a whole-name match: setting "Port" drops "port=dword:00000001" but
    // keeps "PortMax=...", which has 'M' at index 4.
    const bool same = len > nameLen && p[nameLen] == '=' && strncasecmp(p, line.c_str(), nameLen) == 0;
    if (!same) body.Add(p, len);
    p += len;
  }
  // A changed value moves to the end of the file.
  body.Add(line.c_str(), line.size());
  if (!body.ok()) return false;

  // The new values stand only once the file holds them.
  k.body.swap(body);
  const bool ok = Store(k, k.header.c_str(), k.header.size());
  // Swapping back restores the old lines, so a failed store leaves the handle as it was.
  if (!ok) k.body.swap(body);
  return ok;
}

// Nothing is flushed here, since every successful change is already in the file. The handle is
// invalid afterwards.
void RegistryCloseKey(void* key) noexcept {
  if (key == nullptr) return;
  Key* k = static_cast<Key*>(key);
  qx::Delete(k);
}

}  // namespace qx::platform
