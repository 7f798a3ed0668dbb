// Volume GUIDs and the Win32 calls about drives and volumes: volume paths
// and names, the drive list and types, label, serial and space, the Windows
// folder.

#include "files/volume_names.h"

#include <cstring>

#include "files/drive_fs.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn {

std::u16string VolumeGuid(uint64_t serial_number, char letter) {
  // The serial's eight bytes, then eight more mixed from them and the drive
  // letter (FNV-1a), so that volumes whose serials differ in one bit differ
  // in many places.
  uint8_t bytes[16];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(serial_number >> (8 * i));
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int i = 0; i < 8; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
  hash = (hash ^ static_cast<uint8_t>(letter)) * 0x100000001b3ull;
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<uint8_t>(hash >> (8 * i));
  static const char16_t kHex[] = u"0123456789abcdef";
  std::u16string text = u"{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  text += u'}';
  return text;
}

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Copies text with its terminator when it fits in capacity characters.
bool CopyOut(const std::u16string& text, LPWSTR buffer, DWORD capacity) {
  if (!buffer || text.size() + 1 > capacity) return false;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

// The drive of a root path: "C:\", "C:" when bare is allowed, or
// "\\?\Volume{GUID}\"; a null root is the current drive's.
bool RootDrive(LPCWSTR root, bool bare, Drive* drive, DWORD* error) {
  Win32Path path;
  if (!ParseWin32Path(root ? root : u"C:\\", false, &path, error)) return false;
  const std::u16string_view text(root ? root : u"C:\\");
  const bool named_root = path.kind == PathKind::file && path.is_root() && !path.has_stream &&
                          (text.back() == u'\\' || (bare && text.size() == 2));
  if (!named_root) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  return FindPathDrive(&path, drive, error);
}

std::u16string RootOf(char letter) {
  return std::u16string{static_cast<char16_t>(letter), u':', u'\\'};
}

}  // namespace
}  // namespace quarn

BOOL GetVolumePathNameW(LPCWSTR lpszFileName, LPWSTR lpszVolumePathName, DWORD cchBufferLength) {
  if (!lpszFileName) return quarn::Fail(ERROR_INVALID_PARAMETER);
  quarn::Win32Path path;
  quarn::Drive drive;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::ParseWin32Path(lpszFileName, false, &path, &error) ||
      (path.kind != quarn::PathKind::file && (error = ERROR_INVALID_NAME)) ||
      !quarn::FindPathDrive(&path, &drive, &error))
    return quarn::Fail(error);
  if (!quarn::CopyOut(quarn::RootOf(drive.letter), lpszVolumePathName, cchBufferLength))
    return quarn::Fail(ERROR_FILENAME_EXCED_RANGE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetVolumeNameForVolumeMountPointW(LPCWSTR lpszVolumeMountPoint, LPWSTR lpszVolumeName,
                                       DWORD cchBufferLength) {
  quarn::Drive drive;
  DWORD error = ERROR_SUCCESS;
  if (!lpszVolumeMountPoint) return quarn::Fail(ERROR_INVALID_PARAMETER);
  if (!quarn::RootDrive(lpszVolumeMountPoint, false, &drive, &error)) return quarn::Fail(error);
  if (!drive.is_ntfs()) return quarn::Fail(ERROR_NOT_SUPPORTED);  // a folder has no volume
  uint64_t serial = 0;
  if (!quarn::DriveVolumeSerial(drive, &serial, &error)) return quarn::Fail(error);
  const std::u16string name = u"\\\\?\\Volume" + quarn::VolumeGuid(serial, drive.letter) + u"\\";
  if (!quarn::CopyOut(name, lpszVolumeName, cchBufferLength))
    return quarn::Fail(ERROR_FILENAME_EXCED_RANGE);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetLogicalDrives() {
  DWORD mask = 0;
  for (const quarn::Drive& drive : quarn::MachineDrives()) mask |= 1u << (drive.letter - 'A');
  SetLastError(ERROR_SUCCESS);
  return mask;
}

// "C:\", "Q:\", ... each with its terminator and one more at the end; the
// answer is the count written without the last terminator, or the size
// needed when the buffer is too small.
DWORD GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer) {
  std::u16string list;
  for (const quarn::Drive& drive : quarn::MachineDrives()) {
    list += quarn::RootOf(drive.letter);
    list += u'\0';
  }
  if (list.size() + 1 > nBufferLength || !lpBuffer) return static_cast<DWORD>(list.size() + 1);
  std::memcpy(lpBuffer, list.data(), list.size() * sizeof(WCHAR));
  lpBuffer[list.size()] = u'\0';
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(list.size());
}

UINT GetDriveTypeW(LPCWSTR lpRootPathName) {
  quarn::Drive drive;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::RootDrive(lpRootPathName, true, &drive, &error)) return DRIVE_NO_ROOT_DIR;
  return drive.is_ntfs() ? DRIVE_FIXED : DRIVE_REMOTE;
}

BOOL GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                           LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                           LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                           DWORD nFileSystemNameSize) {
  quarn::Drive drive;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::RootDrive(lpRootPathName, false, &drive, &error)) return quarn::Fail(error);
  std::unique_ptr<quarn::DriveFs> fs = quarn::OpenDriveFs(drive, &error);
  if (!fs) return quarn::Fail(error);
  std::u16string label, file_system;
  DWORD serial = 0;
  if (!fs->Describe(&label, &serial, &file_system, &error)) return quarn::Fail(error);
  if (lpVolumeNameBuffer && !quarn::CopyOut(label, lpVolumeNameBuffer, nVolumeNameSize))
    return quarn::Fail(ERROR_INSUFFICIENT_BUFFER);
  if (lpFileSystemNameBuffer &&
      !quarn::CopyOut(file_system, lpFileSystemNameBuffer, nFileSystemNameSize))
    return quarn::Fail(ERROR_INSUFFICIENT_BUFFER);
  if (lpVolumeSerialNumber) *lpVolumeSerialNumber = serial;
  if (lpMaximumComponentLength) *lpMaximumComponentLength = 255;
  if (lpFileSystemFlags) {
    *lpFileSystemFlags =
        file_system == u"NTFS"
            ? FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK |
                  FILE_PERSISTENT_ACLS | FILE_FILE_COMPRESSION | FILE_SUPPORTS_SPARSE_FILES |
                  FILE_SUPPORTS_REPARSE_POINTS | FILE_NAMED_STREAMS
            : FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Any path of the drive answers for the drive; the caller's quota is the
// volume's free space.
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes,
                         PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  quarn::Win32Path path;
  quarn::Drive drive;
  DWORD error = ERROR_SUCCESS;
  if (!quarn::ParseWin32Path(lpDirectoryName ? lpDirectoryName : u"C:\\", false, &path, &error) ||
      (path.kind != quarn::PathKind::file && (error = ERROR_INVALID_NAME)) ||
      !quarn::FindPathDrive(&path, &drive, &error))
    return quarn::Fail(error);
  std::unique_ptr<quarn::DriveFs> fs = quarn::OpenDriveFs(drive, &error);
  if (!fs) return quarn::Fail(error);
  uint64_t total = 0, free = 0;
  if (!fs->Space(&total, &free, &error)) return quarn::Fail(error);
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = free;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = total;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = free;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize) {
  std::u16string folder = quarn::WindowsDirectoryPath();
  if (folder.size() > 3) folder.pop_back();  // "C:\Windows", but "C:\" stays
  if (folder.size() + 1 > uSize || !lpBuffer) return static_cast<UINT>(folder.size() + 1);
  std::memcpy(lpBuffer, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
  return static_cast<UINT>(folder.size());
}
