// What the Win32 file calls (CreateFileW, ReadFile, WriteFile, DeleteFileW,
// GetFileAttributesW, DeviceIoControl) and their native counterparts
// (NtCreateFile, NtReadFile, ...) share: each operation once, answering
// Win32 error codes, which the native calls translate into NTSTATUS.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "files/drive_fs.h"
#include "files/file_object.h"
#include "sync/kernel_object.h"
#include "win/types.h"

namespace quarn {

// The generic rights of an access mask as the file rights they stand for.
ACCESS_MASK MapFileAccess(ACCESS_MASK access);

// Opens a Win32 path (a file, stream, folder, volume or physical drive) with
// mapped access, a valid share mode and disposition (CREATE_NEW ...
// TRUNCATE_EXISTING) and FILE_FLAG_* bits. *existed tells whether the file
// was there before. nullptr with *error on failure.
std::shared_ptr<KernelObject> OpenFilePath(LPCWSTR name, ACCESS_MASK access, DWORD share,
                                           DWORD disposition, DWORD flags_and_attributes,
                                           bool* existed, DWORD* error);

// Reads at *offset (nullptr: the handle's position) and moves the position
// behind what was read; *done is 0 at or past the end. Answers
// ERROR_SUCCESS or the error (the access, directory and sector checks of
// ReadFile included).
DWORD ReadFileObject(FileObject& file, const uint64_t* offset, void* buffer, DWORD length,
                     DWORD* done);
// Writes at *offset (nullptr: the position; append-only access: the end).
DWORD WriteFileObject(FileObject& file, const uint64_t* offset, const void* buffer, DWORD length,
                      DWORD* done);

// The entry a file path names, after GetFileAttributesW's rules; false with
// *error.
bool StatFilePath(LPCWSTR name, EntryInfo* info, DWORD* error);
// Deletes a file or stream after DeleteFileW's rules; false with *error.
bool DeleteFilePath(LPCWSTR name, DWORD* error);
// The entries of the folder an open handle names, "." and ".." first below
// the root; false with *error.
bool ListOpenDirectory(const FileObject& directory, std::vector<EntryInfo>* entries,
                       DWORD* error);

// A control code on the object behind a handle, as DeviceIoControl answers
// it: ERROR_SUCCESS, ERROR_MORE_DATA with a partial answer, or the error;
// *returned holds the bytes answered.
DWORD ControlHandle(HANDLE handle, DWORD code, LPVOID in, DWORD in_size, LPVOID out,
                    DWORD out_size, DWORD* returned);

}  // namespace quarn
