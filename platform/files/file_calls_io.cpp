// ReadFile, WriteFile, the file pointer, the size and the flush of a file
// handle: the checks Windows makes on the handle, then the byte operations
// of its FileObject.

#include "files/file_core.h"
#include "files/file_object.h"
#include "ntfs/ntfs_file.h"
#include "win/errors.h"
#include "win/files.h"

namespace {

// Either right counts as write access for WriteFile and FlushFileBuffers; a handle with
// FILE_APPEND_DATA but not FILE_WRITE_DATA has its writes sent to the end of the data.
constexpr ACCESS_MASK kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;

// Joins the two 32-bit halves: OffsetHigh 1 and Offset 16 give 4294967312.
uint64_t OverlappedOffset(const OVERLAPPED* overlapped) {
  return (static_cast<uint64_t>(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// A volume handle moves whole sectors only.
bool IsSectorAligned(const quarn::FileObject& file, uint64_t offset, DWORD length) {
  // Only an NTFS volume handle is checked; every other FileObject passes. With 512-byte sectors,
  // offset 1024 and length 4096 pass, while length 100 fails; a sector size of 0 refuses every
  // transfer.
  const auto* ntfs_file = dynamic_cast<const quarn::ntfs::NtfsFile*>(&file);
  if (!ntfs_file || !ntfs_file->is_volume()) return true;
  const uint64_t sector = ntfs_file->volume()->bytes_per_sector();
  return sector != 0 && offset % sector == 0 && length % sector == 0;
}

}  // namespace

namespace quarn {

// The checks run in this order: read right, then directory, then buffer, then sector alignment.
// The first one that fails decides the code, so a directory opened without FILE_READ_DATA answers
// ERROR_ACCESS_DENIED.
DWORD ReadFileObject(FileObject& file, const uint64_t* offset, void* buffer, DWORD length,
                     DWORD* done) {
  *done = 0;
  if (!(file.access() & FILE_READ_DATA)) return ERROR_ACCESS_DENIED;
  if (file.is_directory()) return ERROR_INVALID_FUNCTION;
  if (!buffer && length) return ERROR_NOACCESS;
  // A null offset means the handle's own pointer is used.
  const uint64_t at = offset ? *offset : file.position();
  if (!IsSectorAligned(file, at, length)) return ERROR_INVALID_PARAMETER;
  DWORD error = ERROR_SUCCESS;
  if (!file.ReadAt(at, buffer, length, done, &error)) return error;
  // The pointer moves past the bytes read even when an explicit offset was given, so a read with
  // an OVERLAPPED also moves it.
  file.set_position(at + *done);
  return ERROR_SUCCESS;
}

DWORD WriteFileObject(FileObject& file, const uint64_t* offset, const void* buffer, DWORD length,
                      DWORD* done) {
  *done = 0;
  if (!(file.access() & kWriteRights)) return ERROR_ACCESS_DENIED;
  if (file.is_directory()) return ERROR_INVALID_FUNCTION;
  if (!buffer && length) return ERROR_NOACCESS;
  uint64_t at = offset ? *offset : file.position();
  DWORD error = ERROR_SUCCESS;
  // Without FILE_WRITE_DATA the start is replaced by the current size, so any given offset is
  // ignored.
  if (!(file.access() & FILE_WRITE_DATA)) {
    // Append-only access writes at the end, wherever the pointer stands.
    if (!file.GetSize(&at, &error)) return error;
  }
  const BOOL written = file.WriteAt(at, buffer, length, done, &error);
  // The pointer is moved before the result is checked, so the bytes of a partial write still
  // advance it.
  file.set_position(at + *done);
  return written ? ERROR_SUCCESS : error;
}

}  // namespace quarn

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
              LPDWORD lpNumberOfBytesRead, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  std::shared_ptr<quarn::FileObject> file = quarn::LookupHandleAs<quarn::FileObject>(hFile);
  if (!file) return FALSE;
  // The handle is looked up first, so a bad handle fails before the missing count is noticed.
  if (!lpNumberOfBytesRead && !lpOverlapped) return Fail(ERROR_INVALID_PARAMETER);
  uint64_t offset = 0;
  if (lpOverlapped) offset = OverlappedOffset(lpOverlapped);
  DWORD done = 0;
  const DWORD error = quarn::ReadFileObject(*file, lpOverlapped ? &offset : nullptr, lpBuffer,
                                            nNumberOfBytesToRead, &done);
  if (error != ERROR_SUCCESS) return Fail(error);
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    // InternalHigh carries the byte count for the caller, as with a finished asynchronous read.
    lpOverlapped->InternalHigh = done;
    // At the end of the data a read with an OVERLAPPED reports the end.
    if (done == 0 && nNumberOfBytesToRead != 0) return Fail(ERROR_HANDLE_EOF);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
               LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  std::shared_ptr<quarn::FileObject> file = quarn::LookupHandleAs<quarn::FileObject>(hFile);
  if (!file) return FALSE;
  if (!lpNumberOfBytesWritten && !lpOverlapped) return Fail(ERROR_INVALID_PARAMETER);
  uint64_t offset = 0;
  if (lpOverlapped) offset = OverlappedOffset(lpOverlapped);
  DWORD done = 0;
  const DWORD error = quarn::WriteFileObject(*file, lpOverlapped ? &offset : nullptr, lpBuffer,
                                             nNumberOfBytesToWrite, &done);
  // The count is stored before the error is checked, so a failed write still reports the bytes
  // that reached the file.
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  if (lpOverlapped) {
    lpOverlapped->Internal = 0;
    lpOverlapped->InternalHigh = done;
  }
  if (error != ERROR_SUCCESS) return Fail(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
  std::shared_ptr<quarn::FileObject> file = quarn::LookupHandleAs<quarn::FileObject>(hFile);
  if (!file) return FALSE;
  int64_t base = 0;
  switch (dwMoveMethod) {
    case FILE_BEGIN: break;
    // FILE_CURRENT measures from the stored pointer, which earlier reads and writes have moved.
    case FILE_CURRENT: base = static_cast<int64_t>(file->position()); break;
    case FILE_END: {
      uint64_t size = 0;
      DWORD error = ERROR_SUCCESS;
      if (!file->GetSize(&size, &error)) return Fail(error);
      base = static_cast<int64_t>(size);
      break;
    }
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  const int64_t distance = liDistanceToMove.QuadPart;
  int64_t target = 0;
  // Both a sum that overflows and a negative result are refused. For example, base 100 with
  // distance -200 gives -100, which answers ERROR_NEGATIVE_SEEK. A target past the end of the data
  // is accepted.
  if (__builtin_add_overflow(base, distance, &target) || target < 0)
    return Fail(ERROR_NEGATIVE_SEEK);
  file->set_position(static_cast<uint64_t>(target));
  if (lpNewFilePointer) lpNewFilePointer->QuadPart = target;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// A handle without write access has nothing to flush: Windows refuses it.
BOOL FlushFileBuffers(HANDLE hFile) {
  std::shared_ptr<quarn::FileObject> file = quarn::LookupHandleAs<quarn::FileObject>(hFile);
  if (!file) return FALSE;
  // The write right is checked before Flush runs, so a handle without either right never reaches
  // the file system.
  if (!(file->access() & kWriteRights)) return Fail(ERROR_ACCESS_DENIED);
  DWORD error = ERROR_SUCCESS;
  if (!file->Flush(&error)) return Fail(error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
