// qxcommon/files/find.cpp — directory search with Windows wildcards.
//
// A search is a directory stream and the pattern of the last component.
// Names are matched as Windows matches them: '*' any run, '?' one
// character, ASCII case ignored, and "*.*" also matches a name without a
// dot. Names longer than cFileName can hold are skipped, never cut.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <qxcommon/files.h>

#include "frame/memory.h"
#include "platform/paths.h"

namespace {

constexpr unsigned int kSearchMagic = 0x46494e44u;  // a handle that is ours

struct Search {
  unsigned int magic;
  DIR* dir;
  char* pattern;    // the last component
  char* directory;  // Windows form, ends in a separator or is empty
};

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Iterative '*' matching with one back-tracking point: linear in practice
// and never recursive, whatever the pattern.
bool Matches(const char* pattern, const char* name) {
  if (strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != '\0' && (*pattern == '?' || Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

void FileTimeOf(const struct timespec& t, FILETIME* ft) {
  // 100 ns intervals since 1601-01-01; 11644473600 s lie before 1970.
  const uint64_t v = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(t.tv_nsec) / 100u;
  ft->dwLowDateTime = static_cast<DWORD>(v);
  ft->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

bool Fill(Search* s, const char* name, WIN32_FIND_DATAA* data) {
  memset(data, 0, sizeof *data);
  const size_t nl = strlen(name);
  memcpy(data->cFileName, name, nl + 1);
  CCString full;
  if (full.Copy(s->directory) != 0 || full.Concat(name) != 0) return true;  // name only
  const qx::platform::NativePath native(full);
  struct stat st {};
  if (!native.ok() || stat(native.c_str(), &st) != 0) {
    data->dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    return true;
  }
  DWORD attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= FILE_ATTRIBUTE_DIRECTORY;
  if ((st.st_mode & S_IWUSR) == 0) attr |= FILE_ATTRIBUTE_READONLY;
  data->dwFileAttributes = attr == 0 ? FILE_ATTRIBUTE_NORMAL : attr;
  const uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  FileTimeOf(st.st_ctim, &data->ftCreationTime);
  FileTimeOf(st.st_atim, &data->ftLastAccessTime);
  FileTimeOf(st.st_mtim, &data->ftLastWriteTime);
  return true;
}

bool Next(Search* s, WIN32_FIND_DATAA* data) {
  while (struct dirent* e = readdir(s->dir)) {
    if (strlen(e->d_name) >= sizeof data->cFileName) continue;
    if (Matches(s->pattern, e->d_name)) return Fill(s, e->d_name, data);
  }
  return false;
}

void Release(Search* s) {
  if (s->dir != nullptr) closedir(s->dir);
  qx::Free(s->pattern);
  qx::Free(s->directory);
  s->magic = 0;
  qx::Free(s);
}

Search* FromHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  Search* s = static_cast<Search*>(h);
  return s->magic == kSearchMagic ? s : nullptr;
}

char* Duplicate(const char* s, size_t n) {
  char* d = static_cast<char*>(qx::Malloc(n + 1));
  if (d != nullptr) {
    memcpy(d, s, n);
    d[n] = '\0';
  }
  return d;
}

}  // namespace

HANDLE xFindFirstFile(const char* pattern, WIN32_FIND_DATAA* data) {
  if (pattern == nullptr || pattern[0] == '\0' || data == nullptr) return INVALID_HANDLE_VALUE;
  const CCPath p(pattern);  // every '/' becomes '\'
  const char* full = p.FullPath();
  const size_t len = p.Length();
  size_t cut = 0;  // just after the last separator, or after a drive
  if (len >= 2 && full[1] == ':') cut = 2;
  for (size_t i = 0; i < len; ++i) {
    if (full[i] == '\\') cut = i + 1;
  }
  if (cut == len) return INVALID_HANDLE_VALUE;  // no name pattern
  Search* s = static_cast<Search*>(qx::Malloc(sizeof(Search)));
  if (s == nullptr) return INVALID_HANDLE_VALUE;
  s->magic = kSearchMagic;
  s->dir = nullptr;
  s->directory = Duplicate(full, cut);
  s->pattern = Duplicate(full + cut, len - cut);
  if (s->directory == nullptr || s->pattern == nullptr) {
    Release(s);
    return INVALID_HANDLE_VALUE;
  }
  const char* dir = cut == 0 ? "." : s->directory;
  const qx::platform::NativePath native(dir);
  s->dir = native.ok() ? opendir(native.c_str()) : nullptr;
  if (s->dir == nullptr || !Next(s, data)) {
    Release(s);
    return INVALID_HANDLE_VALUE;
  }
  return s;
}

BOOL xFindNextFile(HANDLE search, WIN32_FIND_DATAA* data) {
  Search* s = FromHandle(search);
  if (s == nullptr || data == nullptr) return FALSE;
  return Next(s, data) ? TRUE : FALSE;
}

BOOL xFindClose(HANDLE search) {
  Search* s = FromHandle(search);
  if (s == nullptr) return FALSE;
  Release(s);
  return TRUE;
}

char* xFindGetFileStr(WIN32_FIND_DATAA* data) { return data == nullptr ? nullptr : data->cFileName; }
