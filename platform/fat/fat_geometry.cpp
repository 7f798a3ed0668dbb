/*
 * Checks a FAT boot sector and works out from it where each part of the volume lies.
 * ReadFatGeometry copies the BPB and the extension after it, checks the sector and cluster sizes,
 * places the FATs, the fixed root and the data area, and counts the data clusters to choose FAT12,
 * FAT16 or FAT32. It then checks that type against the BPB's own layout and the FAT size, and
 * fills in the serial and label. The offset methods turn FAT copy numbers and cluster numbers into
 * byte offsets, and assume a geometry that ReadFatGeometry accepted.
 */
#include "fat/fat_geometry.h"

#include <cstring>

namespace quarn::fat {

namespace {

// Zero is excluded; value & (value - 1) clears the lowest set bit, so 8 & 7 is 0 but 12 & 11 is 8.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Cuts trailing blanks and NULs, so "DATA" padded with blanks to 11 bytes becomes "DATA", and an
// all-blank field becomes empty.
std::string Trimmed(const char* text, size_t length) {
  std::string out(text, length);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\0')) out.pop_back();
  return out;
}

}  // namespace

uint64_t FatGeometry::FatOffset(uint32_t copy) const {
  // Example: 32 reserved sectors, 1000 sectors per FAT and 512-byte sectors put copy 1 at (32 +
  // 1000) * 512 = 528384.
  return (uint64_t{reserved_sectors} + uint64_t{copy} * fat_sectors) * bytes_per_sector;
}

uint64_t FatGeometry::RootOffset() const {
  // The fixed root follows the last FAT, so its offset is that of the copy numbered fat_count.
  return FatOffset(fat_count);
}

// Cluster 2 starts at first_data_sector, so with data at sector 2048 and 8 sectors per cluster,
// cluster 5 lies at (2048 + 3 * 8) * 512; a cluster below 2 would wrap the subtraction.
uint64_t FatGeometry::ClusterOffset(uint32_t cluster) const {
  return (uint64_t{first_data_sector} +
          uint64_t{cluster - kFirstDataCluster} * sectors_per_cluster) *
         bytes_per_sector;
}

bool LooksLikeFatBootSector(const uint8_t* boot) {
  BiosParameterBlock bpb;
  std::memcpy(&bpb, boot, sizeof bpb);
  // The OEM name test turns away NTFS, whose boot sector passes the other tests; the jump must be
  // a short (0xEB) or near (0xE9) jump.
  return std::memcmp(bpb.oem_name, "NTFS    ", 8) != 0 && boot[kBootSignatureOffset] == 0x55 &&
         boot[kBootSignatureOffset + 1] == 0xAA && (bpb.jump[0] == 0xEB || bpb.jump[0] == 0xE9) &&
         bpb.fat_count != 0 && bpb.reserved_sectors != 0;
}

bool ReadFatGeometry(const uint8_t* boot, uint64_t device_bytes, FatGeometry* g, std::string* why) {
  *g = FatGeometry();
  BiosParameterBlock bpb;
  std::memcpy(&bpb, boot, sizeof bpb);
  if (!LooksLikeFatBootSector(boot)) {
    *why = "its first sector is no FAT boot sector";
    return false;
  }
  // A sectors_per_cluster of 0 fails IsPowerOfTwo, so later divisions by it cannot divide by zero.
  if (bpb.bytes_per_sector < 512 || bpb.bytes_per_sector > 4096 ||
      !IsPowerOfTwo(bpb.bytes_per_sector) || !IsPowerOfTwo(bpb.sectors_per_cluster) ||
      uint32_t{bpb.bytes_per_sector} * bpb.sectors_per_cluster > (64u << 10)) {
    *why = "its boot sector gives an impossible sector or cluster size (" +
           std::to_string(bpb.bytes_per_sector) + "-byte sectors, " +
           std::to_string(bpb.sectors_per_cluster) + " per cluster)";
    return false;
  }
  g->bytes_per_sector = bpb.bytes_per_sector;
  g->sectors_per_cluster = bpb.sectors_per_cluster;
  g->bytes_per_cluster = g->bytes_per_sector * g->sectors_per_cluster;
  g->reserved_sectors = bpb.reserved_sectors;
  g->fat_count = bpb.fat_count;
  g->root_entries = bpb.root_entries;
  g->total_sectors = bpb.total_sectors16 != 0 ? bpb.total_sectors16 : bpb.total_sectors32;
  const bool fat32_layout = bpb.fat_sectors16 == 0;
  Fat16Extension small{};
  Fat32Extension large{};
  // Both extensions are copied from the same bytes after the BPB; only the one that fits the
  // layout is read later.
  std::memcpy(&small, boot + sizeof bpb, sizeof small);
  std::memcpy(&large, boot + sizeof bpb, sizeof large);
  g->fat_sectors = fat32_layout ? large.fat_sectors32 : bpb.fat_sectors16;
  // Rounded up: 512 entries of 32 bytes are 16384 bytes, or 32 sectors of 512; on FAT32
  // root_entries must be 0, so this is 0.
  g->root_sectors = static_cast<uint32_t>(
      (uint64_t{g->root_entries} * sizeof(DirectoryEntry) + g->bytes_per_sector - 1) /
      g->bytes_per_sector);
  const uint64_t first_data = uint64_t{g->reserved_sectors} +
                              uint64_t{g->fat_count} * g->fat_sectors + g->root_sectors;
  if (g->fat_sectors == 0 || g->total_sectors == 0 || first_data >= g->total_sectors) {
    *why = "its boot sector leaves no room for data (" + std::to_string(g->total_sectors) +
           " sectors, the data would start at sector " + std::to_string(first_data) + ")";
    return false;
  }
  if (g->total_sectors * g->bytes_per_sector > device_bytes) {
    *why = "its boot sector counts " + std::to_string(g->total_sectors * g->bytes_per_sector) +
           " bytes, its device has " + std::to_string(device_bytes);
    return false;
  }
  g->first_data_sector = static_cast<uint32_t>(first_data);
  // Sectors at the end that do not fill a whole cluster are dropped.
  const uint64_t clusters = (g->total_sectors - first_data) / g->sectors_per_cluster;
  if (clusters == 0 || clusters > 0x0FFFFFF5u) {
    *why = "its boot sector gives " + std::to_string(clusters) + " data clusters";
    return false;
  }
  g->cluster_count = static_cast<uint32_t>(clusters);
  // The count alone decides the type: 4084 clusters is FAT12, 4085 is FAT16, and 65525 is FAT32.
  g->type = g->cluster_count <= kMaxFat12Clusters   ? FatType::fat12
            : g->cluster_count <= kMaxFat16Clusters ? FatType::fat16
                                                    : FatType::fat32;
  // Refused when the type from the count disagrees with the layout, when a FAT32 layout has fixed
  // root entries, or when a FAT12/16 layout has none.
  if ((g->type == FatType::fat32) != fat32_layout || (fat32_layout && g->root_entries != 0) ||
      (!fat32_layout && g->root_entries == 0)) {
    *why = "its boot sector mixes the FAT32 layout with " + std::to_string(g->cluster_count) +
           " clusters and " + std::to_string(g->root_entries) + " fixed root entries";
    return false;
  }
  g->values = g->type == FatType::fat12   ? kFat12Values
              : g->type == FatType::fat16 ? kFat16Values
                                          : kFat32Values;
  const uint64_t entry_bits = g->type == FatType::fat12 ? 12 : g->type == FatType::fat16 ? 16 : 32;
  // The FAT also holds entries for clusters 0 and 1, hence + kFirstDataCluster: 4000 FAT12
  // clusters need 4002 * 12 = 48024 bits, or 6003 bytes, which is at least 12 sectors of 512.
  if ((uint64_t{g->cluster_count} + kFirstDataCluster) * entry_bits >
      uint64_t{g->fat_sectors} * g->bytes_per_sector * 8) {
    *why = "its FATs of " + std::to_string(g->fat_sectors) + " sectors cannot hold " +
           std::to_string(g->cluster_count) + " clusters";
    return false;
  }
  if (fat32_layout) {
    // With mirroring off the copies may differ, and LoadTables requires them to be equal.
    if ((large.extended_flags & 0x80) != 0) {
      *why = "it keeps only one of its FATs up to date (FAT mirroring is off)";
      return false;
    }
    g->root_cluster = large.root_cluster;
    // An FSInfo number of 0xFFFF, or one outside the reserved sectors, is stored as 0, which means
    // no FSInfo.
    g->fs_info_sector = large.fs_info_sector != 0xFFFF &&
                                large.fs_info_sector < g->reserved_sectors
                            ? large.fs_info_sector
                            : 0;
    if (!g->IsDataCluster(g->root_cluster)) {
      *why = "its boot sector puts the root folder at cluster " +
             std::to_string(g->root_cluster) + ", outside the volume";
      return false;
    }
    g->serial = large.volume_serial;
    g->label = Trimmed(large.volume_label, sizeof large.volume_label);
  } else {
    g->serial = small.volume_serial;
    // The FAT12/16 label is only there when the extended boot signature is 0x29.
    g->label = small.boot_signature == 0x29 ? Trimmed(small.volume_label, sizeof small.volume_label)
                                            : std::string();
  }
  // "NO NAME" counts as no label.
  if (g->label == "NO NAME") g->label.clear();
  return true;
}

}  // namespace quarn::fat
