// The file calls on a FAT drive: paths looked up through the folders by long
// or short name, files and folders opened as FatFile handles, listings with
// long names, deletion, space and label. Every operation runs under the
// volume's lock; every change is one journaled change (fat_volume.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fat/fat_file.h"
#include "files/volume_drive_fs.h"

namespace quarn::fat {

// What a path names on the volume.
struct FatNode {
  bool root = false;              // the root folder
  bool found = false;             // false: the last name does not exist (its folder does)
  FolderId parent = kRootFolder;  // the folder holding the entry
  FatDirEntry entry;              // when found and not the root
  // The folder the node names, for the root and folders.
  FolderId folder(FatType type) const {
    return root ? kRootFolder : entry.first_cluster(type);
  }
};

// Walks the names from the root; a name matches an entry's long or short
// name without regard to case. FALSE with ERROR_PATH_NOT_FOUND when a name
// before the last is missing or no folder, or the volume's error.
bool LookupFatPath(FatVolume& volume, const std::vector<std::u16string>& names, FatNode* node,
                   DWORD* error);

class FatDriveFs : public VolumeDriveFs<FatFile> {
 public:
  using VolumeDriveFs::VolumeDriveFs;

  std::shared_ptr<KernelObject> Open(const Win32Path& path, ACCESS_MASK access, DWORD share,
                                     DWORD disposition, DWORD flags_and_attributes,
                                     bool* existed, DWORD* error) override;
  bool Stat(const Win32Path& path, EntryInfo* info, DWORD* error) override;
  bool List(const Win32Path& directory, std::vector<EntryInfo>* entries, DWORD* error) override;
  bool MakeDirectory(const Win32Path& path, DWORD* error) override;
  bool Delete(const Win32Path& path, DWORD* error) override;
  bool Space(uint64_t* total, uint64_t* free, DWORD* error) override;
  bool Describe(std::u16string* label, DWORD* serial, std::u16string* file_system,
                DWORD* error) override;
};

// The FAT file system of a drive whose image or block device holds one.
std::unique_ptr<DriveFs> OpenFatDriveFs(const Drive& drive, DWORD* error);

}  // namespace quarn::fat
