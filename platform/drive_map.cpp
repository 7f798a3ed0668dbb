// The drive map of the machine for the file calls (drive_map.h).

#include "drive_map.h"

#include "ntfs/volume.h"
#include "utf16_convert.h"
#include "volume_names.h"
#include "win/errors.h"

namespace quarn {

std::vector<Drive> MachineDrives() {
  std::vector<Drive> drives;
  std::shared_ptr<const MachineConfig> machine = Machine();
  if (!machine) return drives;
  uint32_t disk = 0;
  for (const MachineDrive& mapped : machine->drives) {
    Drive drive;
    drive.letter = mapped.letter;
    drive.kind = mapped.kind;
    drive.target = mapped.target;
    drive.queue_depth = mapped.queue_depth;
    if (drive.is_ntfs()) drive.physical_drive = disk++;
    drives.push_back(drive);
  }
  return drives;
}

bool FindDrive(char letter, Drive* drive, DWORD* error) {
  for (const Drive& mapped : MachineDrives()) {
    if (mapped.letter == letter) {
      *drive = mapped;
      return true;
    }
  }
  *error = ERROR_PATH_NOT_FOUND;
  return false;
}

bool FindPhysicalDrive(uint32_t disk, Drive* drive, DWORD* error) {
  for (const Drive& mapped : MachineDrives()) {
    if (mapped.is_ntfs() && mapped.physical_drive == disk) {
      *drive = mapped;
      return true;
    }
  }
  *error = ERROR_FILE_NOT_FOUND;
  return false;
}

bool FindPathDrive(Win32Path* parsed, Drive* drive, DWORD* error) {
  if (parsed->letter) return FindDrive(parsed->letter, drive, error);
  // A GUID names a volume: it is found by the serial numbers of the NTFS
  // drives, each mounted for the question.
  for (const Drive& mapped : MachineDrives()) {
    if (!mapped.is_ntfs()) continue;
    DWORD ignored = ERROR_SUCCESS;
    std::shared_ptr<ntfs::Volume> volume = ntfs::Volume::Acquire(mapped.target.string(), &ignored);
    if (volume && VolumeGuid(volume->serial_number()) == parsed->volume_guid) {
      *drive = mapped;
      parsed->letter = mapped.letter;
      return true;
    }
  }
  *error = ERROR_FILE_NOT_FOUND;
  return false;
}

std::u16string WindowsDirectoryPath() {
  std::string text = "C:\\Windows\\";
  std::shared_ptr<const MachineConfig> machine;
  if (MachineIfPresent(&machine) && machine) text = machine->windows_directory;
  std::u16string wide = Utf8ToUtf16(text);
  if (wide.empty() || wide.back() != u'\\') wide.push_back(u'\\');
  return wide;
}

}  // namespace quarn
