// Whether a drive's image or block device holds a FAT volume, for the tools
// that judge or describe a machine's drives without mounting them.
#pragma once

#include <string>

namespace quarn {

// 1 when the image or block device at device_path begins with a FAT12, FAT16
// or FAT32 boot sector (read only, without taking the volume); 0 otherwise,
// unreadable paths included.
bool IsFatVolume(const std::string& device_path);

}  // namespace quarn
