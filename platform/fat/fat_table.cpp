/*
 * Holds one FAT in memory and reads and writes its entries, then follows chains through it.
 * EntryBytes maps a cluster to the bytes holding its entry. Get and Set copy those bytes into a
 * 32-bit value and then shift or mask it by type. FollowChain calls Get from a first cluster and
 * checks each step against the geometry.
 */
#include "fat/fat_table.h"

#include <cstring>

namespace quarn::fat {

void FatTable::EntryBytes(uint32_t cluster, uint64_t* first, uint64_t* last) const {
  switch (type_) {
    case FatType::fat12:
      *first = uint64_t{cluster} + cluster / 2;
      *last = *first + 2;
      return;
    case FatType::fat16:
      *first = uint64_t{cluster} * 2;
      *last = *first + 2;
      return;
    case FatType::fat32:
      *first = uint64_t{cluster} * 4;
      *last = *first + 4;
      return;
  }
}

uint32_t FatTable::Get(uint32_t cluster) const {
  uint64_t first = 0, last = 0;
  EntryBytes(cluster, &first, &last);
  if (last > bytes_.size()) return values_.bad;  // never reached: the geometry sized the table
  uint32_t raw = 0;
  std::memcpy(&raw, bytes_.data() + first, static_cast<size_t>(last - first));
  // Odd clusters hold the high 12 bits of their two bytes and even ones the low 12: raw 0xABCD
  // gives 0xABC for cluster 5 and 0xBCD for cluster 4.
  if (type_ == FatType::fat12) return (cluster & 1) ? raw >> 4 : raw & 0xFFF;
  return raw & values_.mask;
}

void FatTable::Set(uint32_t cluster, uint32_t value) {
  uint64_t first = 0, last = 0;
  EntryBytes(cluster, &first, &last);
  // An entry beyond the table is left unchanged, with no error.
  if (last > bytes_.size()) return;
  uint8_t* at = bytes_.data() + first;
  uint32_t raw = 0;
  std::memcpy(&raw, at, static_cast<size_t>(last - first));
  switch (type_) {
    case FatType::fat12:
      // The four bits kept belong to the neighbouring cluster's entry.
      raw = (cluster & 1) ? (raw & 0x000F) | ((value & 0xFFF) << 4)
                          : (raw & 0xF000) | (value & 0xFFF);
      break;
    case FatType::fat16:
      raw = value & 0xFFFF;
      break;
    case FatType::fat32:
      raw = (raw & 0xF0000000u) | (value & 0x0FFFFFFFu);
      break;
  }
  std::memcpy(at, &raw, static_cast<size_t>(last - first));
}

bool FollowChain(const FatTable& table, const FatGeometry& geometry, uint32_t first,
                 std::vector<uint32_t>* chain, std::string* why) {
  chain->clear();
  uint32_t cluster = first;
  while (true) {
    if (!geometry.IsDataCluster(cluster)) {
      *why = "its cluster chain leads to cluster " + std::to_string(cluster) +
             ", outside the volume";
      return false;
    }
    // A chain longer than the volume's cluster count must repeat a cluster, so this bounds the
    // walk without keeping a record of the clusters visited.
    if (chain->size() >= geometry.cluster_count) {
      *why = "its cluster chain loops (it passes cluster " + std::to_string(cluster) +
             " again)";
      return false;
    }
    chain->push_back(cluster);
    const uint32_t next = table.Get(cluster);
    // Tested before the free and bad cases, since every value above bad ends a chain.
    if (table.EndsChain(next)) return true;
    if (next == 0) {
      *why = "its cluster chain runs into cluster " + std::to_string(cluster) +
             ", which the FAT marks free";
      return false;
    }
    if (table.IsBad(next)) {
      *why = "its cluster chain runs into a bad cluster after cluster " + std::to_string(cluster);
      return false;
    }
    cluster = next;
  }
}

}  // namespace quarn::fat
