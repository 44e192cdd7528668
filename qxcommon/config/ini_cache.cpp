// qxcommon/config/ini_cache.cpp — reading, checking and writing cached files.
//
// The write protocol: a write opens the file denying all other access and
// keeps it open until the new text is in place. Inside that hold the file
// is read again when its stamp differs from the one the cache holds, the
// pending operations are replayed over what was read, and the new text
// replaces the file through a synced temporary and a rename. Two processes
// therefore never interleave a read-modify-write, and a crash leaves the
// old text or the new one.
//
// A record whose last read failed is "not loaded": it never writes, because
// writing it would replace the file by whatever fragment was read.
#include <string.h>

#include "config/ini_disk.h"
#include "config/ini_generation.h"
#include "config/ini_parse.h"
#include "config/ini_records.h"
#include "config/ini_writer.h"

namespace qx {

CIniFile::~CIniFile() {
  Flush(false);
  RemoveAll();
  BumpIniGeneration();
}

int CIniFile::ReadFrom(int fd) noexcept {
  BumpIniGeneration();
  RemoveAll();
  SetState(CBR_SUCCESS);
  ByteBuffer bytes;
  int r = ReadWholeFile(fd, bytes);
  if (r == 0) r = ParseIniText(*this, bytes.data(), bytes.size());
  for (const IniOperation* op = journal.first(); r == 0 && op != nullptr; op = op->next) {
    r = Apply(*op);
  }
  return r;
}

int CIniFile::Load() noexcept {
  // A file still missing changes nothing: no count, so that callers keeping
  // derived values do not start over on every check of an absent file.
  if (Size() > 0) BumpIniGeneration();
  RemoveAll();
  SetState(CBR_SUCCESS);
  loaded = false;
  modTime = IniStamp{};
  IniHandle h;
  int r = 0;
  switch (OpenForReading(path, &h)) {
    case IniOpen::kMissing:
      // Nothing there: empty, with the pending operations (if any) on top.
      for (const IniOperation* op = journal.first(); r == 0 && op != nullptr; op = op->next) {
        r = Apply(*op);
      }
      if (r != 0) {
        RemoveAll();
        return r;
      }
      loaded = true;
      dirty = journal.empty() ? 0 : 1;
      return 0;
    case IniOpen::kDirectory:
      return 2;
    case IniOpen::kFailed:
      return 2;
    case IniOpen::kOk:
      break;
  }
  IniStamp stamp;
  if (!StampOfFd(h.fd, &stamp)) {
    CloseIniHandle(&h);
    return 2;
  }
  r = ReadFrom(h.fd);
  CloseIniHandle(&h);
  if (r != 0) {
    RemoveAll();  // a fragment is no answer: reads give their defaults
    return r;
  }
  loaded = true;
  modTime = stamp;
  dirty = journal.empty() ? 0 : 1;
  return 0;
}

int CIniFile::Refresh() noexcept {
  // A read that failed moments ago in this same call (after a wait of up
  // to 10 s) is not tried again at once.
  if (!loaded) return justRead ? 2 : Load();
  if ((flags & kIniDiskAccessOff) != 0) return 0;
  IniStamp now;
  if (StampOfSystemPath(sysPath, &now) && now == modTime) return 0;
  // Changed on the disk: the disk wins over changes that could not be
  // written before.
  journal.Clear();
  return Load();
}

int CIniFile::Flush(bool force) noexcept {
  if (path.Length() == 0) return 0;
  if (!force && ((flags & kIniDiskAccessOff) != 0 || dirty == 0)) return 0;
  if (!loaded) return 2;
  IniHandle h;
  if (OpenForUpdate(path, &h) != IniOpen::kOk) return 2;
  IniStamp now;
  int r = StampOfFd(h.fd, &now) ? 0 : 2;
  if (r == 0 && now != modTime) {
    // Another process wrote since we read: start from its text.
    r = ReadFrom(h.fd);
    if (r != 0) {
      RemoveAll();
      loaded = false;
      modTime = IniStamp{};
      dirty = 1;
    } else {
      // Memory now holds that text and the pending operations, whether or
      // not the write below succeeds.
      modTime = now;
    }
  }
  IniStamp written;
  if (r == 0) {
    ByteBuffer text;
    r = WriteIniText(*this, text);
    if (r == 0) r = ReplaceFileContent(path, h.fd, text, &written);
  }
  // The old file stays held until the new one is in place.
  CloseIniHandle(&h);
  if (r != 0) {
    dirty = 1;
    return r;
  }
  journal.Clear();
  dirty = 0;
  modTime = written;
  return 0;
}

CIniFile* CIniFileTable::FindFile(const char* name) noexcept {
  if (name == nullptr || *name == '\0') return nullptr;
  if (lastFile != nullptr && strcmp(lastName, name) == 0) {
    lastFile->justRead = false;
    return lastFile;
  }
  CCString key;
  if (!NormalisedIniKey(name, key) || key.Length() == 0) return nullptr;
  const auto* k = reinterpret_cast<const unsigned char*>(key.GetPointer());
  const unsigned int length = key.Length() + 1;
  auto* file = static_cast<CIniFile*>(const_cast<void*>(Get(k, length)));
  if (file == nullptr) {
    const CBaseResult r = Add(this, k, length);
    if (r != CBR_SUCCESS) SetState(CBR_SUCCESS);
    file = static_cast<CIniFile*>(const_cast<void*>(Get(k, length)));
    if (file == nullptr) return nullptr;
  }
  file->justRead = false;
  if (file->path.Length() == 0) {
    if (file->path.Copy(name) != 0 || file->sysPath.Copy(key) != 0) {
      Remove(k, length);
      return nullptr;
    }
    file->modTime = IniStamp{};
    file->dirty = 0;
    file->Load();  // a failed first read leaves the record not loaded
    file->justRead = true;
  }
  if (lastName.Copy(name) == 0 && lastName.Length() == strlen(name)) lastFile = file;
  return file;
}

}  // namespace qx
