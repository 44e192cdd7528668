// qxcommon/config/ini_records.h — the records of the settings-file cache.
//
// Three records, one inside the other: the cache (CIniFileTable) maps a
// file's normalised path to its CIniFile; a CIniFile maps lower-cased
// section names to CIniSection; a CIniSection maps keys, compared without
// regard to case, to the entry's whole text "key=value" (the key spelled as
// last read or written, the value everything after the first '=').
//
// Every record is touched only under the cache's one lock (ini_cache.cpp).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <qxcommon/containers.h>
#include <qxcommon/strings.h>

#include "config/ini_journal.h"

namespace qx {

/// What tells one version of a file from another: nanosecond modification
/// time, size, inode and device. Any difference means the file changed.
/// It stays in memory only; nothing persists it.
struct IniStamp {
  bool exists = false;
  int64_t sec = 0;
  int64_t nsec = 0;
  uint64_t size = 0;
  uint64_t ino = 0;
  uint64_t dev = 0;

  [[nodiscard]] bool operator==(const IniStamp& o) const noexcept {
    return exists == o.exists && sec == o.sec && nsec == o.nsec && size == o.size &&
           ino == o.ino && dev == o.dev;
  }
  [[nodiscard]] bool operator!=(const IniStamp& o) const noexcept { return !(*this == o); }
};

/// One section: its entries, keyed without regard to case.
class CIniSection {
 public:
  CIniSection() noexcept : entries(7, 0.75f) {}

  /// The value of `key` inside its entry text; null when missing.
  [[nodiscard]] const char* GetValue(const char* key) noexcept;
  /// Stores "key=value", replacing any entry of the key in any case.
  /// CBR_INVALID_PARAMETER for a null or empty key or a null value;
  /// CBR_ERROR when memory is short (the section is unchanged).
  [[nodiscard]] CBaseResult SetValue(const char* key, const char* value) noexcept;
  /// Removes the key's entry; CBR_NOT_FOUND when missing.
  CBaseResult RemoveKey(const char* key) noexcept;

  CCString line;                    // the entry text being formatted
  CCStringNoCaseHashTable entries;  // key -> "key=value"
};

/// One settings file, keyed by its lower-cased section names (with NUL).
class CIniFile : public CBaseHashTable {
 public:
  CIniFile() noexcept : CBaseHashTable(7, 0.75f) {}
  /// Writes pending changes (not forced), then drops the sections.
  ~CIniFile() override;
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  /// The section of `name` (any case); null when missing, for a null or
  /// empty name, and when the folded name cannot be made.
  [[nodiscard]] CIniSection* FindSection(const char* name) noexcept;
  /// The section of `name`, added when missing; null when it cannot be.
  /// `added`, when given, tells whether this call made it.
  [[nodiscard]] CIniSection* FindOrAddSection(const char* name, bool* added = nullptr) noexcept;
  /// Removes the section; CBR_NOT_FOUND when missing, CBR_INVALID_PARAMETER
  /// for a null or empty name.
  CBaseResult RemoveSection(const char* name) noexcept;
  /// Drops every section.
  void Clear() noexcept { RemoveAll(); }

  /// Reads the file (sections dropped first). 0 when read (a missing file
  /// reads as empty), 2 for a directory or an unreadable file, 1 when memory
  /// ran out. Anything but 0 leaves the record not loaded and empty.
  int Load() noexcept;
  /// Reads the file again when it is not loaded, or (with disk access on)
  /// when its stamp changed; 0 when nothing had to be done or the load
  /// succeeded, else the load's result.
  int Refresh() noexcept;
  /// Writes the file (see ini_cache.cpp): unless `force`, only with disk
  /// access on and changes pending. 0 when written or nothing to do; 2 when
  /// it could not be written or the record is not loaded; 1 memory.
  int Flush(bool force) noexcept;
  /// Applies one journal operation to the sections; 0, or the failure.
  [[nodiscard]] int Apply(const IniOperation& op) noexcept;

  CCString path;       // the file's path as first given
  CCString sysPath;    // the same, as the system names it (the cache key)
  CCString lowerName;  // the folded section name of the current operation
  IniStamp modTime;    // the file as last read or written
  uint32_t flags = 0;  // bit 0: disk access off
  int dirty = 0;       // changes not yet in the file
  bool loaded = false; // false: never read, or the last read failed
  bool justRead = false; // the current operation has already tried to read
  IniJournal journal;  // operations not yet in the file

 protected:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;

 private:
  // The folded name with its NUL in lowerName; false for null/empty/memory.
  bool Fold(const char* name) noexcept;
  // Parses the bytes of `fd` into the sections, then replays the journal.
  int ReadFrom(int fd) noexcept;
};

inline constexpr uint32_t kIniDiskAccessOff = 1;

/// The cache: normalised path (with NUL) -> CIniFile.
class CIniFileTable : public CBaseHashTable {
 public:
  CIniFileTable() noexcept : CBaseHashTable(7, 0.75f) {}
  ~CIniFileTable() override { Forget(); }
  CIniFileTable(const CIniFileTable&) = delete;
  CIniFileTable& operator=(const CIniFileTable&) = delete;

  /// The record of `name`, created and read when new; null for a null or
  /// empty name, a path that cannot be translated, or memory.
  [[nodiscard]] CIniFile* FindFile(const char* name) noexcept;
  /// Drops every record (each flushed as it goes).
  void Forget() noexcept {
    lastFile = nullptr;
    RemoveAll();
  }

 protected:
  void* CopyData(const void* data) override;
  void FreeData(void* data) override;

 private:
  // Hosts ask for the same file again and again: the name as last given
  // and its record skip the translation and the table lookup.
  CCString lastName;
  CIniFile* lastFile = nullptr;
};

/// Lower-cases A-Z only: never by the locale, so UTF-8 names survive.
inline char AsciiLowerChar(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

}  // namespace qx
