// qxcommon/files/pathtext.cpp — slash translation and paths in caller buffers.
//
// Every function here writes inside the size it is given and refuses a
// result that would not fit rather than hand back a cut path: a cut path is
// another path, and callers would open or create the wrong file.
#include <string.h>

#include <qxcommon/files.h>

#include "files/split.h"
#include "frame/memory.h"

namespace {

constexpr size_t kDriveField = QX_PARTS_DIRECTORY - QX_PARTS_DRIVE;
constexpr size_t kDirField = QX_PARTS_FILENAME - QX_PARTS_DIRECTORY;
constexpr size_t kNameField = QX_PARTS_EXTENSION - QX_PARTS_FILENAME;
constexpr size_t kExtField = QX_PARTS_SIZE - QX_PARTS_EXTENSION;

void Replace(char* text, char from, char to) {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == from) *c = to;
  }
}

// A field of a parts block a caller filled: it need not be terminated.
size_t FieldLength(const char* field, size_t cap) {
  const void* nul = memchr(field, '\0', cap);
  return nul == nullptr ? cap : static_cast<size_t>(static_cast<const char*>(nul) - field);
}

// The join "path\name" (or "name" when path is empty) with runs of
// backslashes collapsed, in a block from the seam; null when memory is out.
char* MergedText(const char* path, const char* name, size_t* out_len) {
  const size_t pl = strlen(path), nl = strlen(name);
  char* work = static_cast<char*>(qx::Malloc(pl + nl + 2));
  if (work == nullptr) return nullptr;
  size_t n = 0;
  auto put = [&](char c) {
    if (c == '\\' && n > 0 && work[n - 1] == '\\') return;
    work[n++] = c;
  };
  for (size_t i = 0; i < pl; ++i) put(path[i]);
  if (pl > 0) put('\\');
  for (size_t i = 0; i < nl; ++i) put(name[i]);
  work[n] = '\0';
  *out_len = n;
  return work;
}

}  // namespace

char* TranslateDirectorySlashes(char* text) {
  if (text != nullptr) Replace(text, '/', '\\');
  return text;
}

char* TranslateURLSlashes(char* text) {
  if (text != nullptr) Replace(text, '\\', '/');
  return text;
}

CCString& TranslateDirectorySlashes(CCString& text) {
  if (text.Length() > 0) Replace(text.GetPointer(), '/', '\\');
  return text;
}

CCString& TranslateURLSlashes(CCString& text) {
  if (text.Length() > 0) Replace(text.GetPointer(), '\\', '/');
  return text;
}

void xSplitPath(const char* path, char* parts) {
  if (parts == nullptr) return;
  memset(parts, 0, QX_PARTS_SIZE);
  if (path == nullptr) return;
  const size_t len = strlen(path);
  const qx::files::SplitOffsets s = qx::files::SplitOffsetsOf(path, len);
  const size_t drive = s.dir, dir = s.name - s.dir, name = s.ext - s.name, ext = s.len - s.ext;
  // A part longer than its field would spill into the next one; then no
  // part is given rather than a wrong one.
  if (drive >= kDriveField || dir >= kDirField || name >= kNameField || ext >= kExtField) return;
  memcpy(parts + QX_PARTS_DRIVE, path, drive);
  memcpy(parts + QX_PARTS_DIRECTORY, path + s.dir, dir);
  memcpy(parts + QX_PARTS_FILENAME, path + s.name, name);
  memcpy(parts + QX_PARTS_EXTENSION, path + s.ext, ext);
}

void xMakePath(char* out, const char* parts, unsigned int size) {
  if (out == nullptr || size == 0) return;
  out[0] = '\0';
  if (parts == nullptr) return;
  const char* drive = parts + QX_PARTS_DRIVE;
  const char* dir = parts + QX_PARTS_DIRECTORY;
  const char* name = parts + QX_PARTS_FILENAME;
  const char* ext = parts + QX_PARTS_EXTENSION;
  const size_t dl = FieldLength(drive, kDriveField), rl = FieldLength(dir, kDirField);
  const size_t nl = FieldLength(name, kNameField), el = FieldLength(ext, kExtField);

  size_t n = 0;
  bool fits = true;
  auto put = [&](const char* s, size_t k) {
    if (!fits || k >= size - n) {
      fits = false;
      return;
    }
    memcpy(out + n, s, k);
    n += k;
  };
  if (dl > 0) {
    put(drive, dl >= 2 ? 2 : 1);
    if (dl == 1) put(":", 1);
  }
  if (rl > 0) {
    put(dir, rl);
    if (!qx::files::IsSeparator(dir[rl - 1])) put("\\", 1);
  }
  put(name, nl);
  if (el > 0) {
    if (ext[0] != '.') put(".", 1);
    put(ext, el);
  }
  out[fits ? n : 0] = '\0';
}

char* xMergePath(char* path, const char* name, unsigned int size) {
  if (path == nullptr || name == nullptr) return nullptr;
  size_t n = 0;
  char* work = MergedText(path, name, &n);
  if (work == nullptr) return nullptr;
  char* result = nullptr;
  if (n > 0 && n + 1 <= size) {
    memcpy(path, work, n + 1);  // `name` may lie in `path`: copied only now
    result = path;
  }
  qx::Free(work);
  return result;
}

CCString& xMergePath(CCString& path, const char* name) {
  if (name == nullptr) return path;
  size_t n = 0;
  char* work = MergedText(path, name, &n);
  if (work == nullptr) return path;
  if (n > 0) path.Copy(work);
  qx::Free(work);
  return path;
}

int xFixPath(char* out, const char* in, unsigned int size) {
  if (out == nullptr || in == nullptr) return 0;
  if (size > 0) out[0] = '\0';
  const size_t len = strlen(in);
  // 'X:\...' keeps its first two characters; '\...' is a root without a
  // drive, the form absolute Linux paths take here.
  size_t prefix = 0;
  if (len >= 1 && in[0] == '\\') {
    prefix = 0;
  } else if (len >= 3 && in[2] == '\\') {
    prefix = 2;
  } else {
    return 0;
  }
  if (size < prefix + 2) return 0;

  // Kept components, found from the last to the first, are marked in a
  // table of (start, length) pairs; at most one per two input bytes.
  const size_t max_parts = len / 2 + 1;
  size_t* starts = static_cast<size_t*>(qx::Malloc(max_parts * 2 * sizeof(size_t)));
  if (starts == nullptr) return 0;
  size_t kept = 0;
  int skip = 0;
  size_t end = len;
  while (end > prefix) {
    size_t b = end;
    while (b > prefix && in[b - 1] != '\\') --b;
    const size_t k = end - b;
    if (k == 0 || (k == 1 && in[b] == '.')) {
      // empty (doubled separator) or "."
    } else if (k == 2 && in[b] == '.' && in[b + 1] == '.') {
      ++skip;
    } else if (skip > 0) {
      --skip;
    } else {
      starts[kept * 2] = b;
      starts[kept * 2 + 1] = k;
      ++kept;
    }
    end = b > prefix ? b - 1 : prefix;
  }
  size_t need = prefix + (kept == 0 ? 1 : 0);
  for (size_t i = 0; i < kept; ++i) need += 1 + starts[i * 2 + 1];
  int rc = 0;
  if (need + 1 <= size) {
    memcpy(out, in, prefix);
    size_t n = prefix;
    if (kept == 0) out[n++] = '\\';
    for (size_t i = kept; i-- > 0;) {
      out[n++] = '\\';
      memcpy(out + n, in + starts[i * 2], starts[i * 2 + 1]);
      n += starts[i * 2 + 1];
    }
    out[n] = '\0';
    rc = 1;
  }
  qx::Free(starts);
  return rc;
}
