/*
 * Collects, from the run lists of the two allocation bitmaps, the volume byte ranges their
 * clusters occupy. Holes add nothing.
 */
#include "ntfs/allocation_bitmaps.h"

namespace quarn::ntfs {

std::vector<std::pair<uint64_t, uint64_t>> AllocationBitmapRanges(ntfs_volume* vol) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  const uint64_t cluster = vol->cluster_size;
  for (ntfs_attr* na : {vol->lcnbmp_na, vol->mftbmp_na}) {
    if (na == nullptr || !NAttrNonResident(na) || ntfs_attr_map_whole_runlist(na) != 0 ||
        na->rl == nullptr) {
      continue;
    }
    for (const runlist_element* rl = na->rl; rl->length != 0; ++rl) {
      if (rl->lcn < 0) continue;
      // A run at LCN 100 of 4 clusters, with 4096-byte clusters, gives [409600, 425984).
      ranges.emplace_back(static_cast<uint64_t>(rl->lcn) * cluster,
                          static_cast<uint64_t>(rl->lcn + rl->length) * cluster);
    }
  }
  return ranges;
}

}  // namespace quarn::ntfs
