// The boot-time program's plain functions over the native file calls: opens
// by Win32-style paths ("C:\..."; the "\??\" name is made here), reads at a
// byte position, control codes, attributes, deletes, and blocks of
// the process heap. Every call is synchronous for its caller: a request that
// answers STATUS_PENDING is waited for on its handle.
#pragma once

#include <string>

#include <ntnative.h>
#include <windows.h>

namespace boottime {

// Share mode of read, write and delete.
inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The open options that stand for FILE_FLAG_NO_BUFFERING on a file.
inline constexpr ULONG kFileQueryOptions = FILE_NON_DIRECTORY_FILE | FILE_NO_INTERMEDIATE_BUFFERING;

// The native name of a Win32-style path: "\??\" + path; a path that already
// is a "\??\" name is kept.
std::u16string NativeNameOf(const WCHAR* path);

// NtCreateFile of the path with no allocation size, attributes 0 and no
// extended attributes. The handle, or INVALID_HANDLE_VALUE on any failure
// (the status is kept for LastOpenStatus).
HANDLE CreateFileNative(const WCHAR* path, ACCESS_MASK access, ULONG share, ULONG disposition,
                        ULONG options);
// The status of this thread's last CreateFileNative.
NTSTATUS LastOpenStatus();
// A file opened for its attributes and run list; nullptr on failure.
HANDLE OpenPathForAttributes(const WCHAR* path);
// 1 when NtDeleteFile removed the file, else 0.
INT32 DeleteFileNative(const WCHAR* path);
// The path's attribute bits; 0 when they cannot be read.
ULONG GetFileAttributesNative(const WCHAR* path);

// Reads up to length bytes at the byte position. 1 with *read set to the
// bytes the file gave (fewer at its end), 0 on failure (the end of the file
// included) with *read 0.
INT32 ReadFileAt(HANDLE handle, void* buffer, ULONG length, ULONG* read, ULONGLONG position);
// A file-system control code on the handle: the Win32 error of the final
// status (0 success, 234 more data), with *returned the bytes answered
// (returned may be null).
ULONG FsControl(HANDLE handle, ULONG code, const void* input, ULONG inputBytes, void* output,
                ULONG outputBytes, ULONG* returned);

// Blocks of the process heap; nullptr when there is no room.
void* HeapAllocate(SIZE_T bytes);
void HeapRelease(void* block);
// A block of chars wide characters holding the empty text; nullptr without room.
WCHAR* AllocText(SIZE_T chars);
}  // namespace boottime
