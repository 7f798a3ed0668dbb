// The file system of a drive letter (drive_fs.h).

#include "files/drive_fs.h"

#include <filesystem>

#include "fat/fat_drive.h"
#include "ntfs/volume.h"
#include "win/errors.h"
#include "win/files.h"

namespace quarn {
namespace {

// Whether a volume drive's image or device holds a FAT volume: one this
// process holds already is known by the volume it holds, any other is told
// by its boot sector.
bool HoldsFat(const Drive& drive) {
  const std::string& path = drive.target.native();
  if (fat::FatVolume::IsHeld(path)) return true;
  if (ntfs::Volume::IsHeld(path)) return false;
  return fat::FatVolume::Recognizes(path);
}

}  // namespace

std::unique_ptr<DriveFs> OpenDriveFs(const Drive& drive, DWORD* error) {
  if (!drive.is_ntfs()) return OpenFolderDriveFs(drive, error);
  if (HoldsFat(drive)) return fat::OpenFatDriveFs(drive, error);
  return OpenNtfsDriveFs(drive, error);
}

OpenIntent IntentOf(DWORD disposition, DWORD flags_and_attributes) {
  OpenIntent intent;
  intent.flags = flags_and_attributes & 0xFFF00000u;
  intent.creates = disposition == CREATE_NEW || disposition == CREATE_ALWAYS ||
                   disposition == OPEN_ALWAYS;
  intent.truncates = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  return intent;
}

bool ReadOpenIntent(ACCESS_MASK access, DWORD disposition, DWORD flags_and_attributes,
                    OpenIntent* intent, DWORD* error) {
  if (disposition == TRUNCATE_EXISTING && !(access & FILE_WRITE_DATA)) {
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  *intent = IntentOf(disposition, flags_and_attributes);
  return true;
}

std::shared_ptr<KernelObject> DriveFs::OpenVolume(std::u16string, ACCESS_MASK, DWORD, DWORD,
                                                  DWORD, DWORD* error) {
  *error = ERROR_NOT_SUPPORTED;
  return nullptr;
}

bool DriveVolumeSerial(const Drive& drive, uint64_t* serial, DWORD* error) {
  // Asked of every drive when a volume is looked for by its GUID: a drive
  // whose image is missing is no answer, and no problem to report here.
  std::error_code ec;
  if (!std::filesystem::exists(drive.target, ec)) {
    *error = ERROR_FILE_NOT_FOUND;
    return false;
  }
  if (HoldsFat(drive)) {
    std::shared_ptr<fat::FatVolume> volume = fat::FatVolume::Acquire(drive.target.native(), error);
    if (!volume) return false;
    *serial = volume->geometry().serial;
    return true;
  }
  std::shared_ptr<ntfs::Volume> volume = ntfs::Volume::Acquire(drive.target.native(), error);
  if (!volume) return false;
  *serial = volume->serial_number();
  return true;
}

FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
  // 100-nanosecond intervals since 1601-01-01; 11,644,473,600 s lie between.
  const int64_t ticks = (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
  const uint64_t value = ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
  return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

}  // namespace quarn
