// The engine's way to the system: every volume, file, directory listing,
// list file, the report file, the registry and the job heap are reached
// through one record of operations. The engine runs over the Win32 calls
// (Win32EngineIo); a host that runs outside Windows' own file system, such
// as the boot-time program over the native calls, installs its own record,
// and the tests install one that records every call.
#pragma once

#include <cstdio>

#include <windows.h>

struct EngineIo {
  // ---- Files, folders and volumes ----
  // Opens an existing path (OPEN_EXISTING) with the access, sharing and flags
  // of CreateFileW; nullptr (never INVALID_HANDLE_VALUE) when it does not open.
  HANDLE (*open)(const WCHAR* path, DWORD access, DWORD share, DWORD flags);
  // Closes a handle that open gave.
  void (*close)(HANDLE handle);
  // Writes the file's buffers through; FALSE on failure.
  BOOL (*flush)(HANDLE handle);
  // A file-system or device control code on the handle, as DeviceIoControl;
  // FALSE on failure with the code in GetLastError (ERROR_MORE_DATA included).
  BOOL (*control)(HANDLE handle, DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes,
                  DWORD* returned);
  // Reads length bytes at offset; FALSE unless every byte was read.
  BOOL (*readAt)(HANDLE handle, ULONGLONG offset, void* buffer, DWORD length);
  // The path's attributes; INVALID_FILE_ATTRIBUTES when it cannot be read.
  DWORD (*attributes)(const WCHAR* path);
  // Deletes a file; FALSE when it could not.
  BOOL (*remove)(const WCHAR* path);

  // ---- Directory listings ----
  // The first entry that pattern matches; nullptr when none does.
  HANDLE (*findFirst)(const WCHAR* pattern, WIN32_FIND_DATAW* entry);
  // The next entry of the listing; FALSE at its end.
  BOOL (*findNext)(HANDLE search, WIN32_FIND_DATAW* entry);
  void (*findClose)(HANDLE search);

  // ---- Volume names and sizes ----
  // The mount point of path (with its trailing backslash); FALSE on failure.
  BOOL (*volumePathOf)(const WCHAR* path, WCHAR* mountPoint, DWORD chars);
  // The volume name of a mount point; FALSE on failure.
  BOOL (*volumeNameOf)(const WCHAR* mountPoint, WCHAR* volumeName, DWORD chars);
  // Total and free bytes of the volume of path; FALSE on failure.
  BOOL (*volumeSpace)(const WCHAR* path, ULONGLONG* totalBytes, ULONGLONG* freeBytes);

  // ---- Text files: the list files, the prefetch layout and the report ----
  // Opens a file as _wfopen does (modes with "ccs=UTF-16LE" included);
  // nullptr when it does not open. The stream is closed with fclose.
  FILE* (*openStream)(const WCHAR* path, const WCHAR* mode);

  // ---- Registry ----
  // Opens root\path, creating it when create is 1; an error code on failure.
  LSTATUS (*openKey)(HKEY root, const WCHAR* path, INT32 create, HKEY* key);
  LSTATUS (*queryValue)(HKEY key, const WCHAR* name, DWORD* type, BYTE* data, DWORD* bytes);
  LSTATUS (*setValue)(HKEY key, const WCHAR* name, DWORD type, const BYTE* data, DWORD bytes);
  LSTATUS (*deleteValue)(HKEY key, const WCHAR* name);
  LSTATUS (*closeKey)(HKEY key);

  // ---- The job heap ----
  // A growable private heap; nullptr when none can be made.
  HANDLE (*heapCreate)();
  void* (*heapAlloc)(HANDLE heap, SIZE_T bytes);
  void (*heapFree)(HANDLE heap, void* block);
  void (*heapDestroy)(HANDLE heap);
  // Bytes allocated on the heap; 0 when it cannot tell.
  SIZE_T (*heapBytesInUse)(HANDLE heap);

  // ---- The process and its system ----
  // The Windows folder into buffer (chars characters), as GetWindowsDirectoryW:
  // its length; the characters needed, terminator included, when it does not
  // fit; 0 when the system cannot tell.
  UINT (*windowsDirectory)(WCHAR* buffer, UINT chars);
  // Enables SeBackupPrivilege in the process's token, so that every file
  // opens with backup semantics; without it the run goes on with what it can
  // open, so a refusal is not reported.
  void (*enableBackupPrivilege)();
};

// The operations the engine uses now (Win32EngineIo until a host installs
// others); engine_io.cpp keeps them.
const EngineIo& Io();

// Makes io the engine's operations for the whole process; nullptr brings
// back the Win32 ones. Install before the job's full initialisation: the
// job heap and the handles of a run must stay with the operations that made
// them.
void SetEngineIo(const EngineIo* io);
