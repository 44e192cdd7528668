// qxcommon/include/qxcommon/files.h — paths, file utilities, shared opening,
// copying, rolling files and the process critical section.
//
// Paths are in Windows form: backslash separators and an optional drive
// ("C:\data\x.ini"). Forward slashes are accepted wherever a path comes in.
// When a path reaches the system, every backslash becomes '/', and a leading
// drive "X:" becomes the directory in the environment variable
// QXCOMMON_DRIVE_X (for example QXCOMMON_DRIVE_C=/srv/qx), or '/' when that
// is unset. So a Linux name that contains a backslash cannot be reached
// through the library. Paths from the system (current directory, HOME, the
// temporary directory) come back in Windows form: "/home/u" is "\home\u".
//
// Text operations compare byte-wise. Windows file systems ignore case and
// Linux ones do not, so 'X.ini' and 'x.ini' are one file there and two here.
#pragma once

#include <stdio.h>

#include <qxcommon/containers.h>
#include <qxcommon/frame.h>
#include <qxcommon/platform_types.h>
#include <qxcommon/strings.h>

// --- Sharing modes of qxfsopen ------------------------------------------------

#define QX_SH_DENYRW 0x10  ///< others may neither read nor write
#define QX_SH_DENYWR 0x20  ///< others may not write
#define QX_SH_DENYRD 0x30  ///< others may not read
#define QX_SH_DENYNO 0x40  ///< others may do anything

// --- Copy modes -----------------------------------------------------------------

#define QX_COPY_BINARY 601  ///< "rb" / "wb"
#define QX_COPY_TEXT 602    ///< "r" / "w"; the same bytes as binary on Linux

#ifdef __cplusplus

/// One path in Windows form, kept split into drive, directory, file name,
/// extension, directory name and base name. Splitting is textual: nothing is
/// resolved against the file system. Every '/' is stored as '\'.
/// Thread safety: none; a path belongs to one thread at a time.
class QX_API CCPath {
 public:
  // --- Construction and assignment ------------------------------------------

  /// The empty path.
  CCPath();
  /// The path of `other`, of `text`, or of the text (null: the empty path).
  CCPath(const CCPath& other);
  CCPath(const CCString& text);
  CCPath(const char* text);
  ~CCPath();

  CCPath& operator=(const CCPath& other);
  CCPath& operator=(const CCString& text);
  CCPath& operator=(const char* text);

  /// Normalises `text` (null: empty; every '/' becomes '\') and splits it.
  /// `text` may point into this path.
  void SetPath(const char* text);

  // --- Parts ----------------------------------------------------------------
  // Pointers into the object, valid until the path changes.

  /// "C:" when the second character is a colon, else empty.
  const char* Drive() const { return m_drive; }
  /// After the drive up to and including the last separator ('\dir\sub\').
  const char* Directory() const { return m_directory; }
  /// The last component without its extension.
  const char* Filename() const { return m_filename; }
  /// From the last dot of the last component, dot included; a dot that
  /// starts the path or its last component starts no extension.
  const char* Extension() const { return m_extension; }
  /// The part before the last component, with its trailing separator.
  const char* Dirname() const { return m_dirname; }
  /// The last component with its extension, without a trailing separator.
  const char* Basename() const { return m_basename; }
  /// The whole normalised path.
  const char* FullPath() const { return m_fullpath; }
  operator const char*() const { return m_fullpath; }
  unsigned int Length() const { return m_fullpath.Length(); }

  // --- Building ---------------------------------------------------------------

  /// The full path, a backslash unless it is empty, then `tail`; returns the
  /// new full path. A null `tail` leaves the path unchanged.
  const char* Append(const char* tail);
  /// The full path with `extension` appended as given (no dot is added); a
  /// null `extension` leaves the path unchanged. Returns the full path.
  const char* AppendExtension(const char* extension);
  /// The directory of `module`'s file (null: the executable; otherwise a
  /// handle from xLoadLibrary) with one trailing backslash. '\' when the
  /// file name cannot be found.
  const char* ModuleDirectory(HINSTANCE module);
  /// The process's current directory with one trailing backslash ('\home\u\');
  /// '\' when it cannot be read.
  const char* CurrentDirectory();
  /// $HOME with one trailing backslash; '\' when HOME is unset or empty.
  const char* HomeDirectory();
  /// Removes every trailing backslash of the full path only; the other parts
  /// keep their values.
  const char* RemoveTrailingSlash();
  /// Makes the full path end in exactly one backslash; the other parts keep
  /// their values.
  const char* AddTrailingSlash();

  /// Empties `parts` and fills it with the path and its ancestors, each the
  /// directory name of the one before, until a split has no base name:
  /// 'C:\a\b\c.txt' gives 'C:\a\b\c.txt', 'C:\a\b\', 'C:\a\', 'C:\'; 'a\b' gives
  /// 'a\b', 'a\' and ''. Each part is shorter than the one before. When
  /// memory runs out the list holds the parts made so far and its state
  /// records the failure. Returns `parts`.
  CCStringList& GetDirectoryParts(CCStringList& parts) const;

  // --- The file system ----------------------------------------------------------

  /// Creates the directory named by the whole path and every missing
  /// ancestor; true when all of them exist afterwards (also when another
  /// process created some meanwhile). False at the first that cannot be made
  /// (a file in the way), keeping those already made. Doubled separators
  /// count as one.
  bool MakeDirectories() const;
  /// True when the path names a directory ('\' and 'C:\' included).
  bool IsDir() const;
  /// True when the path names a regular file.
  bool IsFile() const;
  /// True when the path names anything.
  bool Exists() const;
  /// True when the path can be opened for appending. A missing file in a
  /// writable directory is created, empty, by this test.
  bool IsWritable() const;

  // --- Comparison -------------------------------------------------------------

  /// Byte-wise equality of the full path with the other path, or with the
  /// unchanged text (a text with '/' never equals a path); false for null.
  bool operator==(const CCPath& other) const;
  bool operator==(const CCString& text) const;
  bool operator==(const char* text) const;

 private:
  CCString& _RemoveTrailingSlash(CCString& text) const;
  CCString& _AddTrailingSlash(CCString& text) const;
  CCString& _MergePath(CCString& text, const char* tail) const;
  CCString& _TranslateDirectorySlashes(CCString& text) const;
  bool _SplitPath(const char* path, CCString& drive, CCString& directory, CCString& filename,
                  CCString& extension, CCString& basename, CCString& dirname) const;
  int _statFile(struct stat* st) const;

  CCString m_drive;
  CCString m_directory;
  CCString m_filename;
  CCString m_extension;
  CCString m_dirname;
  CCString m_basename;
  CCString m_fullpath;
};

#endif  // __cplusplus

QX_BEGIN_EXTERN_C

// --- Slash translation -------------------------------------------------------------

/// Every '/' in `text` becomes '\', in place; returns `text` (null for null).
QX_API char* TranslateDirectorySlashes(char* text);
/// Every '\' in `text` becomes '/', in place; returns `text` (null for null).
QX_API char* TranslateURLSlashes(char* text);

// --- Paths in caller buffers -----------------------------------------------------
//
// The parts block of xSplitPath and xMakePath holds four NUL-terminated
// fields: drive (3 bytes), directory (256), file name (256), extension (256),
// 771 bytes in all.

#define QX_PARTS_DRIVE 0
#define QX_PARTS_DIRECTORY 3
#define QX_PARTS_FILENAME 259
#define QX_PARTS_EXTENSION 515
#define QX_PARTS_SIZE 771

/// Clears the parts block, then splits `path` into it: drive ("C:"),
/// directory up to its last separator ('/' or '\'), file name, extension
/// from the last dot of the last component. When a part would not fit its
/// field the whole block stays cleared. Null `parts` does nothing.
QX_API void xSplitPath(const char* path, char* parts);

/// Joins the parts block into `out` (`size` bytes with the NUL): drive (a
/// bare letter gets its colon), directory (a separator is added when it
/// lacks one), file name, extension (a dot is added when it lacks one).
/// `out` is empty when `parts` is null or the result does not fit; nothing
/// is written when `size` is 0.
QX_API void xMakePath(char* out, const char* parts, unsigned int size);

/// Joins `path`, one backslash and `name` into `path` (just `name` when
/// `path` is empty), a run of backslashes becoming one. Returns `path`, or
/// null — with `path` unchanged — when an argument is null, the result is
/// empty, or it does not fit in `size` bytes with its NUL.
QX_API char* xMergePath(char* path, const char* name, unsigned int size);

/// Resolves "." and ".." in an absolute path 'X:\...' (or '\...', a root
/// without a drive) into `out`: 'C:\a\b\..\c\.\d' gives 'C:\a\c\d', '..'
/// above the root is dropped, a trailing backslash too. 1 on success; 0 for
/// null arguments, a path that is not absolute, a result that does not fit
/// in `size` bytes, or memory that cannot be obtained (then `out` is empty
/// when `size` is not 0).
QX_API int xFixPath(char* out, const char* in, unsigned int size);

// --- Directories and files ---------------------------------------------------------

/// Creates the directory named by each prefix of `path` that ends before a
/// backslash, ignoring failures; the text after the last backslash is a file
/// name. 6 for a null or empty path, else 0.
QX_API int CreateSubDirs(const char* path);

/// Opens `path` (any slashes) when it names an existing regular file, as
/// fopen does; when that fails and `mode` begins with 'w' or 'a', creates
/// the missing directories and tries once more. Null otherwise, also for a
/// null or empty path or mode. Opens honour other opens' sharing denials.
QX_API FILE* FOpenWithTranslate(const char* path, const char* mode);

/// 1 when `path` exists, else 0.
QX_API int Exist(const char* path);
/// 1 when `path` can be opened for appending (a missing file is created,
/// empty, by the test), else 0.
QX_API int Writable(const char* path);
/// Clears the read-only state of an existing `path` by adding the owner's
/// write permission (other permissions stay); 1 on success, 0 for a null,
/// empty or missing path or when the change is refused.
QX_API int MakeWritable(const char* path);
/// Cuts or extends the existing file `path` to `length` bytes; 1 on
/// success, 0 when it cannot be opened for writing (also while another open
/// denies writers), `length` is negative or the change fails.
QX_API int TruncateFile(const char* path, long length);

// --- Temporary files -------------------------------------------------------------

/// The temporary directory ($TMPDIR, else /tmp) in Windows form with a
/// trailing backslash ('\tmp\'): its length when it fits `size` bytes with
/// its NUL, else the size needed (and the buffer is empty). 0 for a null
/// buffer; nothing is written when `size` is 0.
QX_API unsigned int xGetTempPath(char* buffer, unsigned int size);

/// A name for a file that does not exist yet, "T" and an unpredictable
/// suffix, in `directory` followed directly by `subdirectory` when both are
/// given and that directory exists, else in the temporary directory. Copied
/// into `out` cut to `size` - 1 characters (a cut name is no longer sure to
/// be unused). Returns `out`; null for a null `out`, a `size` of 0, or when
/// no name can be made. Create the file with the 'x' mode to close the race
/// with another creator.
QX_API char* GenerateTempFilename(char* out, const char* directory, const char* subdirectory,
                                  unsigned int size);

// --- Directory search ------------------------------------------------------------
//
// The last component of the pattern may hold '*' (any run) and '?' (any one
// character), matched ignoring ASCII case; "*.*" matches every name, also
// those without a dot. "." and ".." are found like other entries.

/// Starts a search and fills `data` with the first match; INVALID_HANDLE_VALUE
/// when nothing matches, the directory cannot be read, or an argument is null.
QX_API HANDLE xFindFirstFile(const char* pattern, WIN32_FIND_DATAA* data);
/// The next match into `data`; FALSE at the end or for a bad argument.
QX_API BOOL xFindNextFile(HANDLE search, WIN32_FIND_DATAA* data);
/// Ends a search; FALSE for a null or invalid handle.
QX_API BOOL xFindClose(HANDLE search);
/// The found entry's name (`cFileName`); null for null.
QX_API char* xFindGetFileStr(WIN32_FIND_DATAA* data);

/// 1 when both files can be read and hold the same bytes; 0 when they
/// differ, a path is null or empty, or a file cannot be read.
QX_API int FileCompare(const char* path1, const char* path2);

// --- Shared opening ------------------------------------------------------------------
//
// Sharing holds between processes and between two opens in one process,
// even on one thread. A file being written is never emptied by an open that
// is refused. Deleting or renaming a file that another process holds open
// succeeds on Linux (it fails on Windows).

/// Opens `path` as fopen(`mode`) with sharing `share` (QX_SH_*). While the
/// file is held in a conflicting way, tries again every 100 ms until `wait`
/// milliseconds have passed (a last try at the end). Null at once for other
/// failures (missing file, directory, bad mode or share), and for a null or
/// empty path or mode.
QX_API FILE* qxfsopen(const char* path, const char* mode, int share, unsigned long wait);

/// qxfsopen on `path` with any slashes; when the directory on the way is
/// missing and `mode` begins with 'w' or 'a', creates it and tries once
/// more.
QX_API FILE* FSOpenWithTranslate(const char* path, const char* mode, int share, unsigned long wait);

/// Opens `path` with `mode`, first moving it to `path` + ".old" (replacing
/// an older one) when it is larger than `maxSize` bytes, whatever the mode.
/// The check and the move are made under a lock that refuses writers, so
/// two processes rolling one log roll it once. Null when the file cannot be
/// moved — also while another process holds it open for writing for more
/// than a second — or opened.
QX_API FILE* FOpenRolling(const char* path, const char* mode, long maxSize);

// --- Copying ----------------------------------------------------------------------
//
// Results: 0 copied; 6 a null or empty argument or a mode other than 601 or
// 602; 11 the destination took fewer bytes (or could not be completed on
// closing); 12 the destination cannot be opened; 13 the source cannot be
// opened or read. After a failure what was written stays.

/// Copies up to `count` bytes from the position of `from` to `to`, in blocks
/// of 4096; `mode` is not used.
QX_API int CopyNFromStreamToStream(FILE* from, FILE* to, int mode, unsigned long count);
/// Into `toPath`, opened for writing with QX_SH_DENYRW and up to 5 s of waiting.
QX_API int CopyNFromStreamToFile(FILE* from, const char* toPath, int mode, unsigned long count);
/// From `fromPath`, opened for reading with QX_SH_DENYWR and up to 5 s of waiting.
QX_API int CopyNFromFileToStream(const char* fromPath, FILE* to, int mode, unsigned long count);
/// From `fromPath` into `toPath`, opened as above.
QX_API int CopyNFromFileToFile(const char* fromPath, const char* toPath, int mode, unsigned long count);
/// The same to the end of the source.
QX_API int CopyFromStreamToStream(FILE* from, FILE* to, int mode);
QX_API int CopyFromStreamToFile(FILE* from, const char* toPath, int mode);
QX_API int CopyFromFileToStream(const char* fromPath, FILE* to, int mode);
QX_API int CopyFromFileToFile(const char* fromPath, const char* toPath, int mode);

// --- Process critical section ----------------------------------------------------
//
// A named exclusion between processes and threads, held by keeping the lock
// file — the name with its extension replaced by ".lck" — open and denied to
// everybody else. 'C:\d\sched.ini' locks 'C:\d\sched.lck'. Names must be
// spelled alike by every party (case counts on Linux), and 'sched.ini' and
// 'sched.txt' share one lock file, so entering both blocks. The lock is not
// re-entrant: entering it again, even on the same thread, waits like any
// other caller. A lock left by a process that died does not block.

/// 1 when the lock `name` was obtained within `wait` milliseconds; 0 for a
/// null or empty name, a name that is its own lock file ('x.lck'), or when
/// the lock file cannot be made or stays held.
QX_API int EnterProcessCriticalSection(const char* name, unsigned long wait);
/// 1 when this process held the lock `name` (matched ignoring ASCII case)
/// and has released it, removing its lock file; else 0.
QX_API int LeaveProcessCriticalSection(const char* name);

QX_END_EXTERN_C

#ifdef __cplusplus

/// The same on a CCString; an empty string is left alone.
QX_API CCString& TranslateDirectorySlashes(CCString& text);
QX_API CCString& TranslateURLSlashes(CCString& text);

/// xMergePath into a CCString, never cut; `path` is unchanged when `name` is
/// null or the result would be empty (or memory runs out).
QX_API CCString& xMergePath(CCString& path, const char* name);

#endif  // __cplusplus

#ifdef __cplusplus

// --- File object, archive, serialisable objects ---------------------------------
//
// An archive is the plain concatenation of the values serialised through it:
// no header, tag or filler. Scalars are stored little-endian with fixed
// widths: unsigned char 1 byte, unsigned short 2, int 4, long 4, unsigned
// long 4, float 4 (IEEE single), double 8 (IEEE double). long and unsigned
// long are 32-bit on the archive whatever their width here, so a value
// outside that range is refused rather than cut. A load either fills the
// whole value or leaves it as it was.

class DDumpContext;

/// One buffered stream with 1/0 results; Errno tells why something failed.
/// Paths are in Windows form. A copy of a
/// DFile is an alias of the same stream that never closes it: only the
/// object that opened the stream closes it, and an alias must not outlive
/// that object's Close.
/// Thread safety: none; one thread at a time per file and its aliases.
class QX_API DFile {
 public:
  DFile() noexcept;
  /// An alias of the other's stream (see the class note).
  DFile(const DFile& other) noexcept;
  /// Close().
  ~DFile();
  /// Closes this object's own stream (flushing it), then becomes an alias of
  /// the other's.
  DFile& operator=(const DFile& other) noexcept;

  /// Opens `path` with fopen `mode` ('t', 'c' and 'n' are accepted and mean
  /// nothing here). An open stream is flushed and closed first. 0 for a null
  /// or empty path or mode (nothing touched), for a directory, or when the
  /// file cannot be opened; else 1.
  int Open(const char* path, const char* mode) noexcept;
  /// As Open, with Windows sharing `share` (0x10 deny read and write, 0x20
  /// deny write, 0x30 deny read, 0x40 deny none), trying again for up to
  /// `wait` milliseconds while another open holds the file in a conflicting
  /// way. A conflict sets Errno() to 11.
  int SOpen(const char* path, const char* mode, int share, unsigned long wait) noexcept;
  /// Reads up to n bytes: n when all arrived; -1 on a stream error, for a
  /// null `buffer` or n > INT_MAX; else the number read (end of file). 0
  /// without a stream.
  int Read(void* buffer, unsigned int n) noexcept;
  /// Writes n bytes, with the same results as Read.
  int Write(const void* buffer, unsigned int n) noexcept;
  /// Write of the text without its NUL; 0 for a null text (and for "",
  /// which writes nothing).
  int WriteString(const char* text) noexcept;
  /// fseek; origin 0, 1, 2 = from the beginning, the current position, the
  /// end. 1 on success; 0 without a stream or on failure.
  int Seek(long offset, unsigned int origin) noexcept;
  /// Seek(0, 0).
  int SeekToBegin() noexcept;
  /// fflush: 1 on success, 0 without a stream or on failure.
  int Flush() noexcept;
  /// Closes the stream (an alias only forgets it): 1, also without a
  /// stream; 0 when closing reported an error. The stream is gone either
  /// way.
  int Close() noexcept;
  /// The file-error code of the calling thread's errno: 5 access denied
  /// (also a directory or a read-only file system), 2 not found (also a
  /// path through a non-directory, and too many files open in the system),
  /// 10 input/output error (also an invalid argument), 6 invalid file, 4
  /// too many open files, 13 disk full, 11 sharing violation, 1 otherwise.
  /// Argument checks that fail set no errno: read it only after a failure
  /// of the system.
  static int Errno() noexcept;
  /// Renames `from` to `to`; 0 for a null or empty name, when `to` exists
  /// (it is never replaced) or on failure; else 1.
  static int Rename(const char* from, const char* to) noexcept;
  /// Deletes the file `path` (never a directory): 1, or 0 for a null or
  /// empty path or on failure.
  static int Remove(const char* path) noexcept;

  /// The stream, or null.
  FILE* GetStream() const noexcept { return stream; }

 private:
  FILE* stream;
  /// 1 when this object opened the stream and closes it; 0 for an alias.
  int owner;
};

/// A direction-aware view of a DFile: in loading mode Serialize reads each
/// value, otherwise it writes it. The file is not owned.
/// Thread safety: none; as its DFile.
class QX_API DArchive {
 public:
  enum Mode { Load = 1, Store = 2 };

  /// No file, mode 0: neither loading nor storing.
  DArchive() noexcept;
  /// Stores the three values; `extra` is kept and copied, and read by
  /// nothing.
  DArchive(DFile* file, Mode mode, int extra) noexcept;
  DArchive(const DArchive& other) noexcept = default;
  DArchive& operator=(const DArchive& other) noexcept = default;

  /// 1 in loading mode, else 0.
  int IsLoading() const noexcept { return mode == Load ? 1 : 0; }
  /// 1 in storing mode, else 0.
  int IsStoring() const noexcept { return mode == Store ? 1 : 0; }
  /// DFile::Read of the archive's file; 0 without one.
  int Read(void* buffer, unsigned int n) noexcept;
  /// DFile::Write of the archive's file; 0 without one.
  int Write(const void* buffer, unsigned int n) noexcept;

  /// Loads (in loading mode) or stores (in any other mode) one value: 1 when
  /// the value's whole width was transferred, else 0 (a loaded value then
  /// keeps what it held).
  int Serialize(unsigned char& v) noexcept;
  int Serialize(unsigned short& v) noexcept;
  int Serialize(int& v) noexcept;
  /// As above, 4 bytes; storing refuses (0, nothing written) a value
  /// outside -2^31 .. 2^31-1; loading sign-extends.
  int Serialize(long& v) noexcept;
  /// As above, 4 bytes; storing refuses a value above 0xFFFFFFFF.
  int Serialize(unsigned long& v) noexcept;
  int Serialize(float& v) noexcept;
  int Serialize(double& v) noexcept;

  /// Forgets the file (which stays open) and sets the mode to 0; 1.
  int Close() noexcept;

 protected:
  DFile* file;
  int mode;
  /// The constructor's third argument, kept for derived archives.
  int extra;

 private:
  __attribute__((visibility("hidden"))) int Transfer(unsigned char* bytes, unsigned int n) noexcept;
};

/// The base of serialisable objects.
/// Thread safety: as the derived class says.
class QX_API DObject {
 public:
  /// 1; nothing is read or written. A derived class serialises its fields in
  /// a fixed order and returns 1 only when every step succeeded.
  virtual int Serialize(DArchive& archive);
  /// Writes nothing; a derived class describes itself through the context's
  /// operator<<.
  virtual void Dump(DDumpContext& context) const;

 protected:
  DObject() noexcept = default;
  DObject(const DObject&) noexcept = default;
  DObject& operator=(const DObject&) noexcept = default;
  virtual ~DObject();
};

// --- Dump context ------------------------------------------------------------------

/// A text sink for diagnostic dumps. With a file, text goes to the file as
/// it is. Without one, text reaches OutputString with every LF turned into
/// CR LF, in pieces of at most 511 bytes; override OutputString to send it
/// elsewhere. Numbers and pointers are formatted into a 32-byte buffer and
/// always handed to OutputString directly, unchunked, file or not (so with a
/// file set, an overriding OutputString sees numbers but not text). Write
/// errors are not reported.
/// Thread safety: none; one thread at a time.
class QX_API DDumpContext {
 public:
  /// A sink writing to `file` (not owned), or to OutputString when null.
  explicit DDumpContext(DFile* file = nullptr) noexcept;
  virtual ~DDumpContext();
  DDumpContext(const DDumpContext&) = delete;
  DDumpContext& operator=(const DDumpContext&) = delete;

  /// DFile::Flush of the file, if any.
  void Flush() noexcept;

  /// The text (see the class note); a null text hands "(NULL)" to
  /// OutputString.
  DDumpContext& operator<<(const char* text) noexcept;
  /// "%d".
  DDumpContext& operator<<(unsigned char v) noexcept;
  /// "%u".
  DDumpContext& operator<<(unsigned short v) noexcept;
  /// "0x%X" (255 gives "0xFF").
  DDumpContext& operator<<(unsigned int v) noexcept;
  /// "%d".
  DDumpContext& operator<<(int v) noexcept;
  /// "%ld", at the native width of long.
  DDumpContext& operator<<(long v) noexcept;
  /// "%lu", at the native width of unsigned long.
  DDumpContext& operator<<(unsigned long v) noexcept;
  /// "$" and the address in upper-case hexadecimal ("$7FFE0010").
  DDumpContext& operator<<(const void* pointer) noexcept;
  /// object->Dump(*this); "NULL" as text for a null object.
  DDumpContext& operator<<(const DObject* object) noexcept;
  /// object.Dump(*this).
  DDumpContext& operator<<(const DObject& object) noexcept;

  /// Rows of `perLine` bytes as " %02X", each row begun with `lineFormat`
  /// formatted with the address of its first byte and ended with "\n" (also
  /// a last, shorter row). `lineFormat` must hold exactly one conversion,
  /// and it must take a pointer-sized value (%p or %lX); a prefix longer
  /// than 31 characters is left out. Nothing for count or perLine below 1,
  /// or a null format or data.
  void HexDump(const char* lineFormat, unsigned char* data, int count, int perLine) noexcept;

 protected:
  /// With a file, writes the text's bytes to it; without, nothing.
  virtual void OutputString(const char* text);

 protected:
  /// Set to 0 and read by nothing; kept so the layout stays as hosts know it.
  int reserved;
  /// The destination, or null; not owned.
  DFile* file;

 private:
  __attribute__((visibility("hidden"))) void OutputNumber(const char* text) noexcept;
};

#endif  // __cplusplus
