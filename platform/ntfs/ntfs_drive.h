// The file calls on an NTFS drive: paths looked up through the volume's
// directory indexes, files and streams opened as NtfsFile handles, listings,
// directory creation and deletion, space and label. Every library call runs
// under the volume's lock and every change in a committed ChangeScope.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ntfs/ntfs_file.h"
#include "ntfs/volume.h"
#include "files/volume_drive_fs.h"

namespace quarn::ntfs {

// What a path names on the volume. inode is null when the last name does
// not exist (its parent does).
struct NtfsEntry {
  std::shared_ptr<Inode> parent;  // null for the root
  std::shared_ptr<Inode> inode;
  std::u16string name;            // the last name as the path gave it
  bool metadata = false;          // a system file: record below 16 (not the root) or under $Extend
  bool parent_metadata = false;   // the parent is $Extend or lies under it
};

// Walks the names from the root under the volume's lock, or only the last
// one from the path's folder when its place is kept (folder_places.h; a
// walk keeps the place of the folder it ends in). FALSE with
// ERROR_PATH_NOT_FOUND when a name before the last is missing or not a
// directory.
bool LookupNtfsPath(Volume& volume, const std::vector<std::u16string>& names, NtfsEntry* entry,
                    DWORD* error);

bool IsDirectoryInode(ntfs_inode* ni);

// The attribute type a stream suffix names ("$DATA" ...); FALSE for an
// unknown name.
bool StreamTypeFromName(const std::u16string& name, ATTR_TYPES* type);

// The Win32 attributes, size and times of an open inode.
EntryInfo NtfsEntryInfo(Inode& inode, const std::u16string& name);

class NtfsDriveFs : public VolumeDriveFs<NtfsFile> {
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

 protected:
  // The volume handle's length as a device: the sectors the boot sector
  // counts, and the backup boot sector behind them.
  bool CompleteVolumeTarget(NtfsTarget* target, DWORD* error) override;
};

}  // namespace quarn::ntfs
