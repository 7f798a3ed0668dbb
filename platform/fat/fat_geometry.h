// Where everything lies on a FAT volume, read from its boot sector: the
// FATs, the fixed root directory of FAT12/16, the data clusters.
#pragma once

#include <cstdint>
#include <string>

#include "fat/fat_layout.h"

namespace quarn::fat {

struct FatGeometry {
  FatType type = FatType::fat16;
  uint32_t bytes_per_sector = 0;
  uint32_t sectors_per_cluster = 0;
  uint32_t bytes_per_cluster = 0;
  uint32_t reserved_sectors = 0;
  uint32_t fat_count = 0;
  uint32_t fat_sectors = 0;        // of one FAT
  uint32_t root_entries = 0;       // FAT12/16: slots of the fixed root
  uint32_t root_sectors = 0;       // FAT12/16: sectors of the fixed root
  uint32_t first_data_sector = 0;  // cluster 2 starts here
  uint64_t total_sectors = 0;
  uint32_t cluster_count = 0;      // data clusters: numbers 2 .. cluster_count + 1
  uint32_t root_cluster = 0;       // FAT32: the root directory's first cluster; 0 otherwise
  uint32_t fs_info_sector = 0;     // FAT32: the FSInfo sector; 0 when none
  uint32_t serial = 0;
  std::string label;               // the boot sector's, blanks cut
  FatEntryValues values{};

  // The byte offset of FAT copy n (0-based).
  uint64_t FatOffset(uint32_t copy) const;
  // The byte offset of the fixed root directory (FAT12/16).
  uint64_t RootOffset() const;
  // The byte offset of data cluster number `cluster` (2 and up).
  uint64_t ClusterOffset(uint32_t cluster) const;
  // Whether a value names a data cluster of this volume.
  bool IsDataCluster(uint32_t cluster) const {
    return cluster >= kFirstDataCluster && cluster < cluster_count + kFirstDataCluster;
  }
};

// Whether the first sector looks like a FAT boot sector (signature, jump,
// a BPB with FATs) and not like NTFS's: the volume is then read as FAT.
bool LooksLikeFatBootSector(const uint8_t* boot);

// Reads the geometry of the volume whose first sector is boot (512 bytes) on
// a device of device_bytes. FALSE with *why in words (an impossible sector
// or cluster size, FATs too small for the clusters, a FAT32 root outside the
// volume, ...) when the BPB cannot describe a sound volume.
bool ReadFatGeometry(const uint8_t* boot, uint64_t device_bytes, FatGeometry* geometry,
                     std::string* why);

}  // namespace quarn::fat
