// The file system of a drive letter (drive_fs.h).

#include "drive_fs.h"

namespace quarn {

std::unique_ptr<DriveFs> OpenDriveFs(const Drive& drive, DWORD* error) {
  return drive.is_ntfs() ? OpenNtfsDriveFs(drive, error) : OpenFolderDriveFs(drive, error);
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // 100-nanosecond intervals since 1601-01-01; 11,644,473,600 s lie between.
  const int64_t ticks = (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
  const uint64_t value = ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

}  // namespace quarn
