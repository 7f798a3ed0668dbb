// FSCTL_MOVE_FILE on a FAT drive (fat_controls.h).
#include <vector>

#include "fat/fat_controls.h"
#include "device/move_count.h"
#include "win/errors.h"

namespace quarn::fat {

// Moves count clusters of the file, starting at its virtual cluster vcn, into free clusters
// starting at lcn, where lcn 0 is cluster 2. All of it runs under the volume lock. The data is
// copied first, and the FAT links and the entry are then changed in one Commit.
DWORD MoveFatClusters(FatFile& file, int64_t vcn, int64_t lcn, uint64_t count) {
  FatVolume& volume = *file.volume();
  auto lock = volume.Lock();
  const FatGeometry& g = volume.geometry();
  if (file.is_volume()) return ERROR_INVALID_PARAMETER;
  if (file.target().root) return ERROR_ACCESS_DENIED;
  if (vcn < 0 || lcn < 0) return ERROR_INVALID_PARAMETER;
  // A folder's first cluster stays where it is, so a move that includes vcn 0 of a folder is
  // refused.
  if (file.is_directory() && vcn == 0 && count > 0) return ERROR_ACCESS_DENIED;
  DirectoryEntry entry;
  uint64_t entry_offset = 0;
  std::vector<uint32_t> chain;
  DWORD error = 0;
  if (!file.CurrentEntry(&entry, &entry_offset, &error) || !file.CurrentClusters(&chain, &error)) {
    return error;
  }
  // Reached only after the entry and the chain were read, so a count of 0 still fails for a
  // deleted entry.
  if (count == 0) return ERROR_SUCCESS;
  const uint64_t first_vcn = static_cast<uint64_t>(vcn), first_lcn = static_cast<uint64_t>(lcn);
  // The checks subtract from the sizes instead of adding to vcn or lcn, so that huge values cannot
  // overflow.
  if (first_vcn > chain.size() || count > chain.size() - first_vcn ||
      first_lcn > g.cluster_count || count > g.cluster_count - first_lcn) {
    return ERROR_INVALID_PARAMETER;
  }
  std::vector<uint32_t> moved = chain;
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t target = static_cast<uint32_t>(lcn + i) + kFirstDataCluster;
    // Each target must be free (FAT entry 0), so a target already in the chain is also refused.
    if (volume.table().Get(target) != 0) return ERROR_INVALID_PARAMETER;  // taken
    moved[first_vcn + i] = target;
  }

  // The data first, into clusters no chain holds; the change relinks them.
  std::vector<uint8_t> buffer;
  for (uint64_t i = 0; i < count; ++i) {
    if (!volume.CopyCluster(chain[first_vcn + i], moved[first_vcn + i], &buffer, &error)) return error;
  }
  FatChange change;
  for (uint64_t i = 0; i < count; ++i) change.entries[chain[first_vcn + i]] = 0;
  // Links are rewritten from the cluster before the range through the cluster after it. For chain
  // [10,11,12,13], vcn 1, count 2 and targets 50,51, clusters 11 and 12 are freed and the new
  // links are 10→50, 50→51, 51→13 and 13→end.
  const uint64_t from = first_vcn > 0 ? first_vcn - 1 : 0;
  // The cluster after the range is given its own next link again; Commit skips entries whose bytes
  // do not change.
  const uint64_t to = std::min<uint64_t>(first_vcn + count, moved.size() - 1);
  for (uint64_t j = from; j <= to; ++j) {
    change.entries[moved[j]] =
        j + 1 < moved.size() ? moved[j + 1] : volume.table().end_of_chain();
  }
  // The entry holds the first cluster, so it changes only when vcn 0 moves.
  if (vcn == 0) {
    SetFirstCluster(&entry, moved[0], g.type);
    change.Write(entry_offset, &entry, sizeof entry);
  }
  if (!volume.Commit(change, &error)) return error;
  // Counted only once the commit has succeeded.
  ntfs::CountMovedClusters(count);
  return ERROR_SUCCESS;
}

}  // namespace quarn::fat
