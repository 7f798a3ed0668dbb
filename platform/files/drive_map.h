// The drive letters of the machine (machine.ini's drive map), as the file
// calls see them: NTFS drives (an image or block device, with a volume and a
// disk "\\.\PhysicalDriveN", numbered from 0 in letter order) and folder
// drives (a Linux folder: files only).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "quarn/machine_config.h"
#include "files/path_parse.h"
#include "win/types.h"

namespace quarn {

struct Drive {
  char letter = 0;  // upper case
  DriveKind kind = DriveKind::ntfs_image;
  std::filesystem::path target;
  uint32_t queue_depth = 0;
  uint32_t physical_drive = 0;  // NTFS drives only

  bool is_ntfs() const { return kind != DriveKind::folder; }
};

// The mapped drives in letter order; empty when the machine has none or
// cannot be read.
std::vector<Drive> MachineDrives();

// The drive of a letter; FALSE with ERROR_PATH_NOT_FOUND when it is not mapped.
bool FindDrive(char letter, Drive* drive, DWORD* error);

// The NTFS drive on disk N; FALSE with ERROR_FILE_NOT_FOUND when none.
bool FindPhysicalDrive(uint32_t disk, Drive* drive, DWORD* error);

// The drive a parsed path lies on; a volume named by GUID is looked up among
// the NTFS drives and parsed->letter set. FALSE with ERROR_PATH_NOT_FOUND
// (no such drive) or ERROR_FILE_NOT_FOUND (no volume with that GUID).
bool FindPathDrive(Win32Path* parsed, Drive* drive, DWORD* error);

// The Windows folder of the machine, with a trailing backslash ("C:\Windows\").
std::u16string WindowsDirectoryPath();

}  // namespace quarn
