/*
 * Exposes FAT recognition as a free function that forwards to FatVolume::Recognizes.
 */
#include "quarn/fat_recognize.h"

#include "fat_volume.h"

namespace quarn {

bool IsFatVolume(const std::string& device_path) {
  return fat::FatVolume::Recognizes(device_path);
}

}  // namespace quarn
