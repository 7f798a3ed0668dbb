// The handle object of a FAT drive: a file, a folder (the root included) or
// the volume itself ("\\.\E:"). A file or folder is named by the folder that
// holds its entry and the entry's slot there, and every operation reads the
// entry afresh: a move changes the first cluster the entry holds, and the
// slot stays where it is (a folder's first cluster never moves).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fat/fat_volume.h"
#include "files/volume_file.h"

namespace quarn::fat {

// Where a FAT handle's file or folder lies.
struct FatTarget : VolumeTarget<FatVolume> {
  bool root = false;              // the root folder (no entry of its own)
  FolderId parent = kRootFolder;  // the folder holding the entry
  uint32_t slot = 0;              // the entry's slot in that folder
};

class FatFile : public VolumeFile<FatVolume, FatTarget> {
 public:
  using VolumeFile::VolumeFile;

  // The entry as it is now and its byte offset on the device; call under the
  // volume's Lock(). FALSE with ERROR_FILE_NOT_FOUND once it was deleted,
  // ERROR_INVALID_PARAMETER for the volume and the root.
  bool CurrentEntry(DirectoryEntry* entry, uint64_t* offset, DWORD* error);
  // The clusters of the file or folder now (the root's chain on FAT32; empty
  // for a file without data and for the fixed root of FAT12/16).
  bool CurrentClusters(std::vector<uint32_t>* clusters, DWORD* error);

  // Byte operations (FileObject): files and the volume are read; nothing on
  // a FAT drive is written through a handle (ERROR_NOT_SUPPORTED).
  BOOL ReadAt(uint64_t offset, void* buffer, DWORD length, DWORD* done, DWORD* error) override;
  BOOL WriteAt(uint64_t offset, const void* buffer, DWORD length, DWORD* done,
               DWORD* error) override;
  BOOL GetSize(uint64_t* size, DWORD* error) override;
  BOOL Flush(DWORD* error) override;
};

// The sharing identity of an entry: its folder and slot (0 for the root).
uint64_t FatShareId(FolderId parent, uint32_t slot);

}  // namespace quarn::fat
