// qxcommon/files/ccpath.cpp — the path object.
//
// Every operation copies its argument before it writes a field, so a path
// may be given parts of itself (p.Append(p.FullPath()), p = p.Dirname()).
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <qxcommon/files.h>
#include <qxcommon/system.h>

#include "frame/memory.h"
#include "platform/paths.h"
#include "platform/sharing.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// False when the part could not be copied (memory).
bool Sub(CCString& out, const char* p, size_t from, size_t to) {
  return to <= from || out.NCopy(p + from, static_cast<unsigned int>(to - from)) == 0;
}

// Cuts `text` to its first `n` characters, in place: a NUL stored inside
// the text cuts it, and needs no memory (a copy could fail and empty it).
void Shorten(CCString& text, unsigned int n) {
  if (n >= text.Length()) return;
  (void)text.SetCharAt('\0', n);
}

bool StatDirectory(const char* path) {
  const qx::platform::NativePath native(path);
  struct stat st {};
  return native.ok() && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// --- Construction -----------------------------------------------------------------

CCPath::CCPath() { SetPath(""); }
CCPath::CCPath(const CCPath& other) { SetPath(other.m_fullpath); }
CCPath::CCPath(const CCString& text) { SetPath(text); }
CCPath::CCPath(const char* text) { SetPath(text); }
CCPath::~CCPath() = default;

CCPath& CCPath::operator=(const CCPath& other) {
  if (this != &other) SetPath(other.m_fullpath);
  return *this;
}
CCPath& CCPath::operator=(const CCString& text) {
  SetPath(text);
  return *this;
}
CCPath& CCPath::operator=(const char* text) {
  SetPath(text);
  return *this;
}

void CCPath::SetPath(const char* text) {
  CCString copy(text == nullptr ? "" : text);
  if (copy.Length() > 0) copy.ReplaceChars("/", '\\');
  (void)_SplitPath(copy, m_drive, m_directory, m_filename, m_extension, m_basename, m_dirname);
  m_fullpath = copy;
}

// --- Building ------------------------------------------------------------------------

const char* CCPath::Append(const char* tail) {
  if (tail == nullptr) return m_fullpath;
  CCString joined(m_fullpath);
  _MergePath(joined, tail);
  SetPath(joined);
  return m_fullpath;
}

const char* CCPath::AppendExtension(const char* extension) {
  if (extension == nullptr) return m_fullpath;
  CCString joined(m_fullpath);
  joined.Concat(extension);
  SetPath(joined);
  return m_fullpath;
}

const char* CCPath::ModuleDirectory(HINSTANCE module) {
  char buffer[PATH_MAX + 1];
  CCString dir;
  if (xGetModuleDirectory(module, buffer, sizeof buffer) > 0) dir = buffer;
  _AddTrailingSlash(dir);
  SetPath(dir);
  return m_fullpath;
}

const char* CCPath::CurrentDirectory() {
  // No fixed buffer: a deep current directory is read whole, and only a
  // real failure gives the root.
  CCString dir;
  if (char* cwd = getcwd(nullptr, 0)) {
    dir = qx::platform::ToLibraryForm(cwd);
    free(cwd);
  }
  _AddTrailingSlash(dir);
  SetPath(dir);
  return m_fullpath;
}

const char* CCPath::HomeDirectory() {
  CCString dir(getenv("HOME"));
  _TranslateDirectorySlashes(dir);
  _AddTrailingSlash(dir);
  SetPath(dir);
  return m_fullpath;
}

const char* CCPath::RemoveTrailingSlash() {
  _RemoveTrailingSlash(m_fullpath);
  return m_fullpath;
}

const char* CCPath::AddTrailingSlash() {
  _AddTrailingSlash(m_fullpath);
  return m_fullpath;
}

CCStringList& CCPath::GetDirectoryParts(CCStringList& parts) const {
  parts.RemoveAll();
  // Split with every copy checked: a part that memory did not let us make
  // would give wrong parts as if they were right, and MakeDirectories would
  // believe them. The list records the failure instead.
  CCString text, drive, directory, filename, extension, basename, dirname;
  if (text.Copy(m_fullpath) != 0) {
    parts.SetState(CBR_ERROR);
    return parts;
  }
  // Each directory name is shorter than its path, so this ends; the bound
  // only guards that.
  for (unsigned int left = m_fullpath.Length() + 1; left > 0; --left) {
    if (!_SplitPath(text, drive, directory, filename, extension, basename, dirname)) {
      parts.SetState(CBR_ERROR);
      break;
    }
    if (parts.AddTail(text) != CBR_SUCCESS) break;
    if (basename.Length() == 0) break;
    if (text.Copy(dirname) != 0) {
      parts.SetState(CBR_ERROR);
      break;
    }
  }
  return parts;
}

// --- The file system -------------------------------------------------------------------

bool CCPath::MakeDirectories() const {
  // Runs of separators count as one (a leading pair stays: '\\server'), so
  // 'C:\a\\b' still yields every ancestor to create.
  CCString collapsed;
  const char* p = m_fullpath;
  for (size_t i = 0; p[i] != '\0'; ++i) {
    if (p[i] == '\\' && i > 1 && p[i - 1] == '\\') continue;
    const char c[2] = {p[i], '\0'};
    if (collapsed.Concat(c) != 0) return false;
  }
  // A path that memory did not let us make whole is not the one asked for.
  const CCPath whole(collapsed);
  if (!(whole == collapsed)) return false;
  CCStringList parts;
  whole.GetDirectoryParts(parts);
  if (!parts.isValidState()) return false;
  bool ok = true;
  for (int i = parts.Size(); ok && i-- > 0;) {
    CCString part;
    if (part.Copy(parts.Get(i)) != 0) return false;
    _RemoveTrailingSlash(part);
    const unsigned int n = part.Length();
    if (n == 0 || (n == 2 && part.GetCharAt(1) == ':')) continue;
    if (StatDirectory(part)) continue;
    const qx::platform::NativePath native(part);
    // Another process may create the same directory at the same moment;
    // what counts is that it exists afterwards.
    if (!native.ok() || (mkdir(native.c_str(), 0777) != 0 && !StatDirectory(part))) ok = false;
  }
  return ok;
}

bool CCPath::IsDir() const {
  struct stat st {};
  return _statFile(&st) == 0 && S_ISDIR(st.st_mode);
}

bool CCPath::IsFile() const {
  struct stat st {};
  return _statFile(&st) == 0 && S_ISREG(st.st_mode);
}

bool CCPath::Exists() const {
  struct stat st {};
  return _statFile(&st) == 0;
}

bool CCPath::IsWritable() const {
  if (m_fullpath.Length() == 0) return false;
  FILE* f = qx::platform::SharedOpen(m_fullpath, "a", qx::platform::kShareDenyNone);
  if (f == nullptr) return false;
  fclose(f);
  return true;
}

// --- Comparison -------------------------------------------------------------------------

bool CCPath::operator==(const CCPath& other) const { return strcmp(m_fullpath, other.m_fullpath) == 0; }
bool CCPath::operator==(const CCString& text) const { return strcmp(m_fullpath, text) == 0; }
bool CCPath::operator==(const char* text) const { return text != nullptr && strcmp(m_fullpath, text) == 0; }

// --- Private helpers ---------------------------------------------------------------------

CCString& CCPath::_RemoveTrailingSlash(CCString& text) const {
  unsigned int n = text.Length();
  while (n > 0 && text.GetCharAt(n - 1) == '\\') --n;
  Shorten(text, n);
  return text;
}

CCString& CCPath::_AddTrailingSlash(CCString& text) const {
  _RemoveTrailingSlash(text);
  text.Concat("\\");
  return text;
}

CCString& CCPath::_MergePath(CCString& text, const char* tail) const {
  if (text.Length() > 0) _AddTrailingSlash(text);
  text.Concat(tail);
  return text;
}

CCString& CCPath::_TranslateDirectorySlashes(CCString& text) const {
  if (text.Length() > 0) text.ReplaceChars("/", '\\');
  return text;
}

bool CCPath::_SplitPath(const char* path, CCString& drive, CCString& directory, CCString& filename,
                        CCString& extension, CCString& basename, CCString& dirname) const {
  drive = "";
  directory = "";
  filename = "";
  extension = "";
  basename = "";
  dirname = "";
  if (path == nullptr) return true;
  bool ok = true;
  constexpr size_t kNone = static_cast<size_t>(-1);
  const size_t n = strlen(path);
  size_t s = kNone, p = kNone, x = kNone;
  for (size_t i = 0; i < n; ++i) {
    if (IsSep(path[i])) {
      p = s;
      s = i + 1;
    } else if (path[i] == '.') {
      x = i;
    }
  }
  const size_t d = n >= 2 && path[1] == ':' ? 2 : kNone;
  const size_t d0 = d == kNone ? 0 : d;

  if (d != kNone) ok &= Sub(drive, path, 0, d);
  // '\:x' puts the separator before the drive's end: no directory then,
  // rather than a copy of negative length.
  if (s != kNone) ok &= Sub(directory, path, d0, s);
  const size_t f = s == kNone ? d0 : (s > d0 ? s : d0);
  if (x != kNone && x > 0 && x > f) {
    ok &= Sub(filename, path, f, x);
    ok &= Sub(extension, path, x, n);
  } else {
    ok &= Sub(filename, path, f, n);
  }

  if (d == n || (n == 1 && IsSep(path[0]))) {
    ok &= dirname.Copy(path) == 0;
  } else if (s == kNone) {
    ok &= Sub(dirname, path, 0, d0);
    ok &= Sub(basename, path, d0, n);
  } else if (s == n) {
    if (p != kNone) {
      ok &= Sub(dirname, path, 0, p);
      ok &= Sub(basename, path, p, n - 1);
    } else if (n > 1 && n > d0 + 1) {
      ok &= Sub(dirname, path, 0, d0);
      ok &= Sub(basename, path, d0, n - 1);
    } else {
      ok &= dirname.Copy(path) == 0;
    }
  } else {
    ok &= Sub(dirname, path, 0, s);
    ok &= Sub(basename, path, s, n);
  }
  return ok;
}

int CCPath::_statFile(struct stat* st) const {
  CCString text(m_fullpath);
  const unsigned int before = text.Length();
  _RemoveTrailingSlash(text);
  // A bare root keeps its separator: '\' is '/', and 'C:\' the drive's root.
  if (before > text.Length()) {
    if (text.Length() == 0) text = "\\";
    else if (text.Length() == 2 && text.GetCharAt(1) == ':') text.Concat("\\");
  }
  const qx::platform::NativePath native(text);
  if (!native.ok()) {
    errno = ENOENT;
    return -1;
  }
  return stat(native.c_str(), st);
}
