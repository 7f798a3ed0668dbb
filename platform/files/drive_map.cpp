// The drive map of the machine for the file calls (drive_map.h).

#include "files/drive_map.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "files/drive_fs.h"
#include "quarn/utf16_convert.h"
#include "files/volume_names.h"
#include "win/errors.h"

namespace quarn {

namespace {

// The drive a mapping of the machine makes, numbered among the volume
// drives as the ones before it leave it.
Drive DriveOf(const MachineDrive& mapped, uint32_t* disk) {
  Drive drive;
  drive.letter = mapped.letter;
  drive.kind = mapped.kind;
  drive.target = mapped.target;
  drive.queue_depth = mapped.queue_depth;
  if (drive.is_ntfs()) drive.physical_drive = (*disk)++;
  return drive;
}

}  // namespace

std::vector<Drive> MachineDrives() {
  std::vector<Drive> drives;
  std::shared_ptr<const MachineConfig> machine = Machine();
  if (!machine) return drives;
  uint32_t disk = 0;
  for (const MachineDrive& mapped : machine->drives) drives.push_back(DriveOf(mapped, &disk));
  return drives;
}

// Every file opened by path asks for its drive: the one asked for is made,
// not every drive of the machine.
bool FindDrive(char letter, Drive* drive, DWORD* error) {
  std::shared_ptr<const MachineConfig> machine = Machine();
  if (machine) {
    uint32_t disk = 0;
    for (const MachineDrive& mapped : machine->drives) {
      if (mapped.letter == letter) {
        *drive = DriveOf(mapped, &disk);
        return true;
      }
      if (mapped.kind != DriveKind::folder) ++disk;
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

namespace {

// The GUID last seen for each image or device, so that a GUID path is tried
// on its own drive first: mounting the others for the question would wait on
// any that another process holds.
std::mutex guid_lock;
std::map<std::string, std::u16string>& SeenGuids() {
  static auto* seen = new std::map<std::string, std::u16string>;
  return *seen;
}

bool HasGuid(const Drive& drive, const std::u16string& guid) {
  DWORD ignored = ERROR_SUCCESS;
  uint64_t serial = 0;
  if (!DriveVolumeSerial(drive, &serial, &ignored)) return false;
  const std::u16string actual = VolumeGuid(serial, drive.letter);
  {
    std::lock_guard<std::mutex> guard(guid_lock);
    SeenGuids()[drive.target.string()] = actual;
  }
  return actual == guid;
}

}  // namespace

bool FindPathDrive(Win32Path* parsed, Drive* drive, DWORD* error) {
  if (parsed->letter) return FindDrive(parsed->letter, drive, error);
  // A GUID names a volume: it is found by the serial numbers and letters of
  // the NTFS drives, each mounted for the question; the drive it was last
  // seen on is asked first.
  std::vector<Drive> drives = MachineDrives();
  std::stable_partition(drives.begin(), drives.end(), [&](const Drive& candidate) {
    std::lock_guard<std::mutex> guard(guid_lock);
    auto seen = SeenGuids().find(candidate.target.string());
    return seen != SeenGuids().end() && seen->second == parsed->volume_guid;
  });
  for (const Drive& mapped : drives) {
    if (mapped.is_ntfs() && HasGuid(mapped, parsed->volume_guid)) {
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
