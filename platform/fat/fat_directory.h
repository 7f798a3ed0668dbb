// The entries of a FAT directory, read from its bytes: the short entry of
// each file or folder with the long name stored before it, if any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat/fat_layout.h"

namespace quarn::fat {

struct FatDirEntry {
  DirectoryEntry raw{};
  std::u16string long_name;   // empty when the entry has none (or a broken one)
  std::u16string short_name;  // "NAME.EXT" as Windows shows it, the case flags applied
  uint32_t slot = 0;          // the short entry's index among the directory's 32-byte slots
  uint32_t first_slot = 0;    // the first long-name slot before it (slot when none)

  // The name the file calls show: the long name, else the short one.
  const std::u16string& name() const { return long_name.empty() ? short_name : long_name; }
  bool is_directory() const { return (raw.attributes & kDirectoryAttribute) != 0; }
  bool is_dot() const { return raw.name[0] == '.'; }
  // The first cluster, its high half counted on FAT32 only.
  uint32_t first_cluster(FatType type) const;
};

// The live entries of a directory in the order they are stored: "." and ".."
// (below the root) included; deleted slots, the volume label and long-name
// pieces left out. Reading stops at the end-of-directory mark.
std::vector<FatDirEntry> ParseDirectory(const std::vector<uint8_t>& bytes);

// The checksum a long name's pieces carry of their short entry's name.
uint8_t ShortNameChecksum(const uint8_t* name11);

// Sets the entry's first cluster (the high half on FAT32 only).
void SetFirstCluster(DirectoryEntry* entry, uint32_t cluster, FatType type);

}  // namespace quarn::fat
