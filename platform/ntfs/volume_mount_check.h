// Whether Linux has the volume mounted already (directly, through a loop
// device, or as a FUSE image mount): a volume two drivers write is lost.
#pragma once

#include <string>

namespace quarn::ntfs {

// True with *where set to the mount point when canonical_path (an image or
// block device, already canonical) is mounted on this Linux system.
bool IsMountedByLinux(const std::string& canonical_path, std::string* where);

}  // namespace quarn::ntfs
