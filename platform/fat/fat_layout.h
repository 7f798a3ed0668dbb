// The on-disk structures of a FAT12, FAT16 or FAT32 volume, little-endian as
// stored: the boot sector with its BIOS parameter block (BPB) and the two
// forms of its extended part, the FAT entry values, and the 32-byte entries
// of a directory (short entries and the long-name entries before them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quarn::fat {

#pragma pack(push, 1)
// The BPB every FAT volume begins with.
struct BiosParameterBlock {
  uint8_t jump[3];
  char oem_name[8];
  uint16_t bytes_per_sector;
  uint8_t sectors_per_cluster;
  uint16_t reserved_sectors;   // before the first FAT, the boot sector included
  uint8_t fat_count;
  uint16_t root_entries;       // FAT12/16: 32-byte entries of the fixed root; 0 on FAT32
  uint16_t total_sectors16;    // 0 when the count needs total_sectors32
  uint8_t media;
  uint16_t fat_sectors16;      // 0 on FAT32
  uint16_t sectors_per_track;
  uint16_t heads;
  uint32_t hidden_sectors;
  uint32_t total_sectors32;
};

// What follows the BPB on FAT12 and FAT16.
struct Fat16Extension {
  uint8_t drive_number;
  uint8_t reserved;
  uint8_t boot_signature;      // 0x29 when the three fields below are present
  uint32_t volume_serial;
  char volume_label[11];
  char file_system_type[8];
};

// What follows the BPB on FAT32.
struct Fat32Extension {
  uint32_t fat_sectors32;
  uint16_t extended_flags;     // bit 7: only the FAT numbered in bits 0-3 is kept
  uint16_t file_system_version;
  uint32_t root_cluster;
  uint16_t fs_info_sector;
  uint16_t backup_boot_sector;
  uint8_t reserved[12];
  uint8_t drive_number;
  uint8_t reserved1;
  uint8_t boot_signature;
  uint32_t volume_serial;
  char volume_label[11];
  char file_system_type[8];
};

// A short directory entry.
struct DirectoryEntry {
  uint8_t name[11];            // 8 + 3, blank-padded; name[0] 0x00 ends, 0xE5 deleted
  uint8_t attributes;
  uint8_t case_flags;          // 0x08: base in lower case, 0x10: extension in lower case
  uint8_t creation_tenths;
  uint16_t creation_time;
  uint16_t creation_date;
  uint16_t access_date;
  uint16_t first_cluster_high; // FAT32 only
  uint16_t write_time;
  uint16_t write_date;
  uint16_t first_cluster_low;
  uint32_t file_size;
};

// A long-name entry: 13 UTF-16 units of the name, stored in reverse order
// before the short entry it belongs to.
struct LongNameEntry {
  uint8_t order;               // 1..20; 0x40 marks the last (first stored) piece
  uint16_t name1[5];
  uint8_t attributes;          // always kLongNameAttributes
  uint8_t type;                // 0
  uint8_t checksum;            // of the short entry's 11-byte name
  uint16_t name2[6];
  uint16_t first_cluster;      // 0
  uint16_t name3[2];
};
// The FAT32 FSInfo sector: a hint of the free clusters, which Windows and
// fsck.fat keep in step with the FAT.
struct FsInfoSector {
  uint32_t lead_signature;      // kFsInfoLeadSignature
  uint8_t reserved1[480];
  uint32_t structure_signature; // kFsInfoStructureSignature
  uint32_t free_count;          // kFsInfoUnknown when not kept
  uint32_t next_free;
  uint8_t reserved2[12];
  uint32_t trail_signature;     // 0xAA550000
};
#pragma pack(pop)

static_assert(sizeof(BiosParameterBlock) == 36);
static_assert(sizeof(Fat16Extension) == 26);
static_assert(sizeof(Fat32Extension) == 54);
static_assert(sizeof(DirectoryEntry) == 32);
static_assert(sizeof(FsInfoSector) == 512);
static_assert(offsetof(FsInfoSector, free_count) == 488);
static_assert(sizeof(LongNameEntry) == 32);
static_assert(offsetof(DirectoryEntry, first_cluster_low) == 26);
static_assert(offsetof(LongNameEntry, checksum) == 13);

inline constexpr size_t kBootSignatureOffset = 510;  // 0x55 0xAA
inline constexpr uint32_t kFsInfoLeadSignature = 0x41615252;
inline constexpr uint32_t kFsInfoStructureSignature = 0x61417272;
inline constexpr uint32_t kFsInfoUnknown = 0xFFFFFFFF;
inline constexpr uint8_t kEndOfDirectory = 0x00;
inline constexpr uint8_t kDeletedEntry = 0xE5;
inline constexpr uint8_t kKanjiLeadE5 = 0x05;        // a name whose first byte is really 0xE5
inline constexpr uint8_t kLongNameAttributes = 0x0F; // read-only, hidden, system, volume label
inline constexpr uint8_t kLastLongNamePiece = 0x40;
inline constexpr uint8_t kVolumeLabelAttribute = 0x08;
inline constexpr uint8_t kDirectoryAttribute = 0x10;
inline constexpr uint8_t kLowerCaseBase = 0x08;
inline constexpr uint8_t kLowerCaseExtension = 0x10;
inline constexpr size_t kLongNameUnitsPerEntry = 13;

// The FAT types, told by the count of data clusters alone.
enum class FatType { fat12, fat16, fat32 };
inline constexpr uint32_t kMaxFat12Clusters = 4084;
inline constexpr uint32_t kMaxFat16Clusters = 65524;
inline constexpr uint32_t kFirstDataCluster = 2;     // cluster 2 is the volume's LCN 0

// FAT entry values, per type: free is 0; from bad on they do not link.
struct FatEntryValues {
  uint32_t bad;          // a bad cluster
  uint32_t end_of_chain; // written at a chain's end; every value above bad ends one too
  uint32_t mask;         // the bits an entry holds (FAT32 keeps the top four for itself)
};
inline constexpr FatEntryValues kFat12Values{0xFF7, 0xFFF, 0xFFF};
inline constexpr FatEntryValues kFat16Values{0xFFF7, 0xFFFF, 0xFFFF};
inline constexpr FatEntryValues kFat32Values{0x0FFFFFF7, 0x0FFFFFFF, 0x0FFFFFFF};

}  // namespace quarn::fat
