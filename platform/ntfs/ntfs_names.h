// The names an NTFS inode keeps in its $FILE_NAME attributes.
#pragma once

#include <cstdint>
#include <string>

#include "ntfs/volume.h"

namespace quarn::ntfs {

// The name under which the inode is stored in the directory `parent` and
// which equals `given` without regard to case: the long (Win32 or POSIX)
// name, also when `given` is the DOS 8.3 alias. Answers `given` when none
// is found. Call under the volume's lock.
std::u16string StoredName(Inode& inode, uint64_t parent, const std::u16string& given);

// The name of the inode's attribute of the given type that equals `given`
// without regard to case (streams are named as Windows compares names);
// `given` when the inode has none. Call under the volume's lock.
std::u16string StoredStreamName(ntfs_inode* ni, ATTR_TYPES type, const std::u16string& given);

// Writes an open inode's changes to its MFT record. Its names in its
// directories' indexes (sizes, attributes, times) are brought up to date
// first through the volume's own open directories: the library would open
// each directory a second time for that. FALSE with *error on failure. Call
// under the volume's lock, inside a ChangeScope.
bool SyncInode(Volume& volume, Inode& inode, DWORD* error);

}  // namespace quarn::ntfs
