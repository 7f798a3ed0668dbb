// CreateFileW: parses the path and hands it to the drive's file system, the
// volume or the disk.

#include "files/drive_fs.h"
#include "files/file_core.h"
#include "ntfs/ntfs_file.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn {

ACCESS_MASK MapFileAccess(ACCESS_MASK access) {
  // The generic bits and MAXIMUM_ALLOWED are removed, and specific and standard bits pass through
  // unchanged. For example, GENERIC_READ | FILE_WRITE_ATTRIBUTES becomes FILE_GENERIC_READ |
  // FILE_WRITE_ATTRIBUTES.
  ACCESS_MASK mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                                  MAXIMUM_ALLOWED);
  if (access & GENERIC_READ) mapped |= FILE_GENERIC_READ;
  if (access & GENERIC_WRITE) mapped |= FILE_GENERIC_WRITE;
  if (access & GENERIC_EXECUTE) mapped |= FILE_GENERIC_EXECUTE;
  // MAXIMUM_ALLOWED is granted as full file access, the same as GENERIC_ALL.
  if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= FILE_ALL_ACCESS;
  return mapped;
}

std::shared_ptr<KernelObject> OpenFilePath(LPCWSTR name, ACCESS_MASK access, DWORD share,
                                           DWORD disposition, DWORD flags_and_attributes,
                                           bool* existed, DWORD* error) {
  Win32Path path;
  if (!ParseWin32Path(name, false, &path, error)) return nullptr;
  Drive drive;
  // A physical drive is opened directly, without the drive's file system; volumes and files go
  // through OpenDriveFs below.
  if (path.kind == PathKind::physical_drive) {
    if (!FindPhysicalDrive(path.disk, &drive, error)) return nullptr;
    // A physical drive can only be opened, never created or truncated. CREATE_NEW, CREATE_ALWAYS
    // and TRUNCATE_EXISTING are refused with ERROR_ACCESS_DENIED.
    if (disposition != OPEN_EXISTING && disposition != OPEN_ALWAYS) {
      *error = ERROR_ACCESS_DENIED;
      return nullptr;
    }
    *existed = true;
    return std::make_shared<ntfs::PhysicalDriveFile>(
        drive.physical_drive, drive.letter, drive.target.string(),
        drive.kind == DriveKind::block_device, access);
  }
  if (!FindPathDrive(&path, &drive, error)) return nullptr;
  std::unique_ptr<DriveFs> fs = OpenDriveFs(drive, error);
  if (!fs) return nullptr;
  // A volume always exists. It is opened by the caller's original name rather than by the parsed
  // path.
  if (path.kind == PathKind::volume) {
    *existed = true;
    return fs->OpenVolume(std::u16string(name), access, share, disposition, flags_and_attributes,
                          error);
  }
  return fs->Open(path, access, share, disposition, flags_and_attributes, existed, error);
}

}  // namespace quarn

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                   HANDLE) {
  if (!lpFileName) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // The valid dispositions form the contiguous range CREATE_NEW through TRUNCATE_EXISTING. Any
  // share bit other than read, write or delete makes the call fail with ERROR_INVALID_PARAMETER.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
      (dwShareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) {
    SetLastError(ERROR_NOT_SUPPORTED);  // no caller needs it; never pretend to honour it
    return INVALID_HANDLE_VALUE;
  }
  DWORD error = ERROR_SUCCESS;
  bool existed = false;
  // Access is mapped here, so every layer below sees only file-specific rights, never generic
  // ones.
  std::shared_ptr<quarn::KernelObject> object =
      quarn::OpenFilePath(lpFileName, quarn::MapFileAccess(dwDesiredAccess), dwShareMode,
                          dwCreationDisposition, dwFlagsAndAttributes, &existed, &error);
  if (!object) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = quarn::InsertHandle(std::move(object));
  if (!handle) return INVALID_HANDLE_VALUE;
  // ERROR_ALREADY_EXISTS accompanies a successful handle only for CREATE_ALWAYS and OPEN_ALWAYS on
  // an existing file. OPEN_EXISTING on an existing file reports ERROR_SUCCESS.
  const bool reports_existing =
      existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}
