// CreateDirectoryW, DeleteFileW and GetFileAttributesW, and the delete and
// attribute query the native calls share with them.

#include <cstring>

#include "files/drive_fs.h"
#include "files/file_core.h"
#include "win/errors.h"
#include "win/files.h"

namespace {

// The file system and parsed path of a file path; FALSE with the last error
// set.
bool PrepareFilePath(LPCWSTR name, quarn::Win32Path* path,
                     std::unique_ptr<quarn::DriveFs>* fs) {
  DWORD error = ERROR_SUCCESS;
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  quarn::Drive drive;
  // The chain stops at the first failing step, and each step has set error before it fails. The
  // assignment inside the kind test sets ERROR_INVALID_NAME and yields true, so a volume or
  // physical-drive path ends the chain with that error.
  if (!quarn::ParseWin32Path(name, false, path, &error) ||
      (path->kind != quarn::PathKind::file && (error = ERROR_INVALID_NAME)) ||
      !quarn::FindPathDrive(path, &drive, &error) ||
      !(*fs = quarn::OpenDriveFs(drive, &error))) {
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  quarn::Win32Path path;
  std::unique_ptr<quarn::DriveFs> fs;
  if (!PrepareFilePath(lpPathName, &path, &fs)) return FALSE;
  // The trailing separator is dropped, so "C:\dir\" and "C:\dir" create the same directory.
  path.trailing_separator = false;
  DWORD error = ERROR_SUCCESS;
  if (!fs->MakeDirectory(path, &error)) {
    SetLastError(error);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace quarn {

bool DeleteFilePath(LPCWSTR name, DWORD* error) {
  Win32Path path;
  std::unique_ptr<DriveFs> fs;
  // PrepareFilePath reports through the last error, so it is copied into *error and callers of
  // this function get one out-parameter convention.
  if (!PrepareFilePath(name, &path, &fs)) {
    *error = GetLastError();
    return false;
  }
  if (path.trailing_separator) {
    // "C:\name\" names a directory: one is refused, anything else is no such name.
    EntryInfo info;
    // Any Stat failure, whatever its own error, becomes ERROR_FILE_NOT_FOUND. "C:\a.txt\" on an
    // existing file gives ERROR_INVALID_NAME, and on a directory ERROR_ACCESS_DENIED.
    if (!fs->Stat(path, &info, error)) *error = ERROR_FILE_NOT_FOUND;
    else *error = (info.attributes & FILE_ATTRIBUTE_DIRECTORY) ? ERROR_ACCESS_DENIED : ERROR_INVALID_NAME;
    return false;
  }
  // Without a trailing separator, what may be deleted is decided by the drive's file system.
  return fs->Delete(path, error);
}

bool StatFilePath(LPCWSTR name, EntryInfo* info, DWORD* error) {
  Win32Path path;
  std::unique_ptr<DriveFs> fs;
  if (!PrepareFilePath(name, &path, &fs)) {
    *error = GetLastError();
    return false;
  }
  if (!fs->Stat(path, info, error)) return false;
  // A trailing separator is valid only on a directory. "C:\dir\" answers the directory's
  // attributes, while "C:\a.txt\" fails with ERROR_INVALID_NAME after a successful Stat.
  if (path.trailing_separator && !(info->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  return true;
}

}  // namespace quarn

BOOL DeleteFileW(LPCWSTR lpFileName) {
  DWORD error = ERROR_SUCCESS;
  if (!quarn::DeleteFilePath(lpFileName, &error)) {
    SetLastError(error);
    return FALSE;
  }
  // Success clears the last error rather than leaving a stale one.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  quarn::EntryInfo info;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::StatFilePath(lpFileName, &info, &error)) {
    SetLastError(error);
    // On failure, INVALID_FILE_ATTRIBUTES is answered, never a partial attribute set.
    return INVALID_FILE_ATTRIBUTES;
  }
  SetLastError(ERROR_SUCCESS);
  return info.attributes;
}
