// The file system behind one drive letter, as the Win32 file calls use it:
// an NTFS volume through libntfs-3g (ntfs/ntfs_drive.h), a FAT volume
// (fat/fat_drive.h) or a Linux folder
// (folder_drive.h). The calls parse the path, find the drive and hand the
// parsed path to it; all answers carry Win32 error codes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/drive_map.h"
#include "sync/kernel_object.h"
#include "files/path_parse.h"
#include "win/types.h"

namespace quarn {

// What a directory listing or an attribute query tells of one entry.
struct EntryInfo {
  std::u16string name;  // as stored
  DWORD attributes = 0;
  uint64_t size = 0;    // of the unnamed data; 0 for directories
  FILETIME creation{}, last_access{}, last_write{};
};

// What CreateFileW's disposition and flags ask of a file system.
struct OpenIntent {
  DWORD flags = 0;         // the FILE_FLAG_* bits of dwFlagsAndAttributes
  bool creates = false;    // a missing file is made (CREATE_NEW, CREATE_ALWAYS, OPEN_ALWAYS)
  bool truncates = false;  // an existing file's data is cut (CREATE_ALWAYS, TRUNCATE_EXISTING)
};

// The intent of an open, unchecked.
OpenIntent IntentOf(DWORD disposition, DWORD flags_and_attributes);

// The intent of an open that may change files, checked as Windows checks it
// before it looks at the path: FALSE with ERROR_INVALID_PARAMETER for
// TRUNCATE_EXISTING without the right to write data.
bool ReadOpenIntent(ACCESS_MASK access, DWORD disposition, DWORD flags_and_attributes,
                    OpenIntent* intent, DWORD* error);

class DriveFs {
 public:
  virtual ~DriveFs() = default;

  // CreateFileW on a file path of this drive (access already mapped to file
  // rights). *existed tells whether the file or stream was there before.
  virtual std::shared_ptr<KernelObject> Open(const Win32Path& path, ACCESS_MASK access,
                                             DWORD share, DWORD disposition,
                                             DWORD flags_and_attributes, bool* existed,
                                             DWORD* error) = 0;
  // The entry a path names (the root too); a stream path answers for its file
  // when the stream exists.
  virtual bool Stat(const Win32Path& path, EntryInfo* info, DWORD* error) = 0;
  // The entries of a directory in the order the file system keeps them;
  // "." and ".." first in every directory but the root.
  virtual bool List(const Win32Path& directory, std::vector<EntryInfo>* entries,
                    DWORD* error) = 0;
  virtual bool MakeDirectory(const Win32Path& path, DWORD* error) = 0;
  virtual bool Delete(const Win32Path& path, DWORD* error) = 0;
  // Bytes of the volume and free bytes.
  virtual bool Space(uint64_t* total, uint64_t* free, DWORD* error) = 0;
  // Label, serial number and file-system name for GetVolumeInformationW.
  virtual bool Describe(std::u16string* label, DWORD* serial, std::u16string* file_system,
                        DWORD* error) = 0;
  // CreateFileW on the drive's volume ("\\.\C:"); a folder drive has no
  // volume to open (ERROR_NOT_SUPPORTED).
  virtual std::shared_ptr<KernelObject> OpenVolume(std::u16string path, ACCESS_MASK access,
                                                   DWORD share, DWORD disposition, DWORD flags,
                                                   DWORD* error);
};

// The file system of a drive: a folder, or the FAT or NTFS volume its image
// or block device holds, told by its boot sector (the volume is acquired).
std::unique_ptr<DriveFs> OpenDriveFs(const Drive& drive, DWORD* error);

// The serial number of a volume drive's file system (64 bits on NTFS, 32 on
// FAT), which its volume GUID is made from; the volume is acquired for it.
bool DriveVolumeSerial(const Drive& drive, uint64_t* serial, DWORD* error);

std::unique_ptr<DriveFs> OpenNtfsDriveFs(const Drive& drive, DWORD* error);
std::unique_ptr<DriveFs> OpenFolderDriveFs(const Drive& drive, DWORD* error);

// A Unix time (seconds, nanoseconds) as a FILETIME.
FILETIME FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);

}  // namespace quarn
