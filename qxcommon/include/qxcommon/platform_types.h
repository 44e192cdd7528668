// qxcommon/include/qxcommon/platform_types.h
//
// The operating-system types and constants that appear in the library's
// interface, declared here with the fields the library uses. Handles are
// pointer-sized; fields the interface gives a width keep that width.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef HINSTANCE HMODULE;
typedef void* HKEY;

/// A COM-style result: 0 for success, negative for failure. 32 bits wide.
typedef int32_t HRESULT;
#define S_OK ((HRESULT)0)
#define E_INVALIDARG ((HRESULT)(int32_t)0x80070057u)

/// A 16-bit text unit (UTF-16). Never wchar_t, which is 32 bits here.
typedef unsigned short WCHAR16;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260

// --- Code pages ----------------------------------------------------------------
#define CP_ACP 0
#define CP_UTF8 65001

// --- Errors the interface reports ---------------------------------------------
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_PRIVILEGE_NOT_HELD 1314L
#define ERROR_LOGON_FAILURE 1326L
#define ERROR_NO_SUCH_DOMAIN 1355L
#define STILL_ACTIVE 259
#define INFINITE 0xFFFFFFFFu

// --- Message boxes -----------------------------------------------------------
#define MB_OK 0x00000000u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_DEFBUTTON3 0x00000200u
#define MB_TOPMOST 0x00040000u
#define MB_SERVICE_NOTIFICATION 0x00200000u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// --- Event log -----------------------------------------------------------------
#define EVENTLOG_ERROR_TYPE 0x0001
#define EVENTLOG_WARNING_TYPE 0x0002
#define EVENTLOG_INFORMATION_TYPE 0x0004

// --- Registry and logon -----------------------------------------------------------
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define REG_SZ 1
#define REG_DWORD 4
#define LOGON32_LOGON_INTERACTIVE 2
#define LOGON32_PROVIDER_DEFAULT 0

// --- Files -----------------------------------------------------------------------
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

/// A moment as 100-nanosecond intervals since 1601-01-01 UTC.
typedef struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME;

/// One directory entry from a file search.
typedef struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
} WIN32_FIND_DATAA;

/// What DllGetVersion fills in (all but cbSize, which it neither reads nor writes).
typedef struct DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
} DLLVERSIONINFO;

#define DLLVER_PLATFORM_WINDOWS 0x00000001u
#define DLLVER_PLATFORM_NT 0x00000002u

/// An entry point found in a dynamic library; cast it to its real type.
typedef void (*FARPROC)(void);
