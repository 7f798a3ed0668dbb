// The file system of a drive letter (drive_fs.h).

#include "drive_fs.h"

#include "fat/fat_drive.h"
#include "ntfs/volume.h"

namespace quarn {

// A drive that is not NTFS uses the folder file system. Otherwise the FAT check comes first, so a
// FAT image behind an NTFS drive is opened as FAT, and only the rest are opened as NTFS.
std::unique_ptr<DriveFs> OpenDriveFs(const Drive& drive, DWORD* error) {
  if (!drive.is_ntfs()) return OpenFolderDriveFs(drive, error);
  if (fat::FatVolume::Recognizes(drive.target.string())) return fat::OpenFatDriveFs(drive, error);
  return OpenNtfsDriveFs(drive, error);
}

// The default for file systems without volume objects: it always fails with ERROR_NOT_SUPPORTED.
std::shared_ptr<KernelObject> DriveFs::OpenVolume(std::u16string, ACCESS_MASK, DWORD, DWORD,
                                                  DWORD, DWORD* error) {
  *error = ERROR_NOT_SUPPORTED;
  return nullptr;
}

// On failure, *error is left as Acquire set it and *serial is not touched.
bool DriveVolumeSerial(const Drive& drive, uint64_t* serial, DWORD* error) {
  if (fat::FatVolume::Recognizes(drive.target.string())) {
    std::shared_ptr<fat::FatVolume> volume = fat::FatVolume::Acquire(drive.target.string(), error);
    if (!volume) return false;
    *serial = volume->geometry().serial;
    return true;
  }
  std::shared_ptr<ntfs::Volume> volume = ntfs::Volume::Acquire(drive.target.string(), error);
  if (!volume) return false;
  *serial = volume->serial_number();
  return true;
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // 100-nanosecond intervals since 1601-01-01; 11,644,473,600 s lie between.
  const int64_t ticks = (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
  // Times before 1601 clamp to zero.
  const uint64_t value = ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

}  // namespace quarn
