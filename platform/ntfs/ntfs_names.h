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

}  // namespace quarn::ntfs
