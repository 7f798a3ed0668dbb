// One FAT held in memory as the bytes it has on disk: reading and writing
// entries of 12, 16 or 32 bits, and following a cluster chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fat/fat_geometry.h"

namespace quarn::fat {

class FatTable {
 public:
  FatTable() = default;
  FatTable(const FatGeometry& geometry, std::vector<uint8_t> bytes)
      : type_(geometry.type), values_(geometry.values), bytes_(std::move(bytes)) {}

  // The entry of a cluster (the top four bits of a FAT32 entry left out).
  uint32_t Get(uint32_t cluster) const;
  // Sets the entry of a cluster (a FAT32 entry keeps its top four bits).
  void Set(uint32_t cluster, uint32_t value);
  // Whether an entry's value ends a chain (end-of-chain marks).
  bool EndsChain(uint32_t value) const { return value > values_.bad; }
  bool IsBad(uint32_t value) const { return value == values_.bad; }
  uint32_t end_of_chain() const { return values_.end_of_chain; }

  // The byte range [*first, *last) that holds a cluster's entry.
  void EntryBytes(uint32_t cluster, uint64_t* first, uint64_t* last) const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  FatType type_ = FatType::fat16;
  FatEntryValues values_{};
  std::vector<uint8_t> bytes_;
};

// The clusters of the chain that starts at first, in order. FALSE with *why
// in words when the chain leaves the volume, reaches a free or bad cluster,
// or loops (it is longer than the volume has clusters).
bool FollowChain(const FatTable& table, const FatGeometry& geometry, uint32_t first,
                 std::vector<uint32_t>* chain, std::string* why);

}  // namespace quarn::fat
