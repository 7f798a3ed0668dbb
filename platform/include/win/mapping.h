// File mappings backed by the paging file: shared memory, named for sharing
// between the processes of one machine.
#pragma once

#include "win/types.h"

// A view's offset is not a multiple of the allocation granularity.
#ifndef ERROR_MAPPED_ALIGNMENT
#define ERROR_MAPPED_ALIGNMENT 1132L
#endif

#define PAGE_NOACCESS 0x01u
#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define SEC_COMMIT 0x08000000u

#define SECTION_QUERY 0x0001u
#define SECTION_MAP_WRITE 0x0002u
#define SECTION_MAP_READ 0x0004u
#define SECTION_MAP_EXECUTE 0x0008u
#define SECTION_EXTEND_SIZE 0x0010u
#define SECTION_ALL_ACCESS 0x000F001Fu

#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS SECTION_ALL_ACCESS

// Creates a mapping of dwMaximumSizeHigh:Low bytes backed by the paging file
// (hFile must be INVALID_HANDLE_VALUE; mappings of files are not supported:
// ERROR_NOT_SUPPORTED). flProtect PAGE_READWRITE or PAGE_READONLY (SEC_COMMIT
// allowed). With a name the mapping is shared by every process of the
// machine: an existing one is opened with GetLastError() ERROR_ALREADY_EXISTS
// (its size and the attributes stay as they are); a new one starts zeroed
// with GetLastError() 0. Size 0 or another protection: ERROR_INVALID_PARAMETER.
// Security attributes are ignored (the machine has one user); handles are
// never inherited.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);

// Opens a named mapping that some process holds, with the access of
// dwDesiredAccess (FILE_MAP_READ, FILE_MAP_WRITE, FILE_MAP_ALL_ACCESS);
// ERROR_FILE_NOT_FOUND when no process holds one of that name.
HANDLE OpenFileMappingW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);

// Maps dwNumberOfBytesToMap bytes (0: to the end) from the 64 KiB-aligned
// offset into this process: FILE_MAP_WRITE (or ALL_ACCESS) for a writable
// shared view, FILE_MAP_READ for a read-only one, FILE_MAP_COPY for a
// private copy. The view keeps the mapping alive after its handle is closed.
// Errors: ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (an access the handle
// lacks, or a range beyond the mapping), ERROR_MAPPED_ALIGNMENT (offset),
// ERROR_INVALID_ADDRESS (lpBaseAddress in use, MapViewOfFileEx).
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
LPVOID MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                       DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress);

// Unmaps the view that starts at lpBaseAddress; ERROR_INVALID_ADDRESS when
// no view starts there.
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
