// The least work that makes an image's $MFT one run from where it starts:
// every cluster of the MFT behind its first 16 that does not lie at its
// place (start + VCN) has to move once, and every cluster of another stream
// inside the MFT's future place has to move out of it once. bench/run holds
// the clusters the boot-time run moved against this figure.
//
//   bench_mft_bound IMAGE
//
// Prints one line: mft_clusters=N mft_pieces=P mft_start=S
// mft_lower_bound_clusters=L. Exits 1 when the image cannot be read.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "quarn/ntfs3g.h"

namespace {

constexpr int64_t kFixedClusters = 16;

// Clusters set in $Bitmap among [from, to).
bool UsedClusters(ntfs_volume* vol, int64_t from, int64_t to, int64_t* used) {
  *used = 0;
  if (to <= from) return true;
  std::vector<uint8_t> bits(static_cast<size_t>((to + 7) / 8 - from / 8));
  if (ntfs_attr_pread(vol->lcnbmp_na, from / 8, static_cast<s64>(bits.size()), bits.data()) !=
      static_cast<s64>(bits.size())) {
    return false;
  }
  for (int64_t c = from; c < to; ++c) {
    if (bits[static_cast<size_t>(c / 8 - from / 8)] & (1u << (c % 8))) ++*used;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_mft_bound IMAGE\n");
    return 2;
  }
  ntfs_volume* vol = ntfs_mount(argv[1], NTFS_MNT_RDONLY);
  if (vol == nullptr) {
    std::perror("bench_mft_bound: mount");
    return 1;
  }
  int code = 1;
  if (ntfs_attr_map_whole_runlist(vol->mft_na) == 0 && vol->mft_na->rl != nullptr) {
    const runlist_element* rl = vol->mft_na->rl;
    const int64_t start = rl[0].lcn;
    int64_t clusters = 0, misplaced = 0, inPlace = 0, pieces = 0, expected = -1;
    for (; rl->length != 0; ++rl) {
      if (rl->lcn < 0) continue;
      clusters += rl->length;
      if (rl->lcn != expected) ++pieces;
      expected = rl->lcn + rl->length;
      // Each cluster of the run that sits where the whole MFT would have it.
      for (int64_t i = 0; i < rl->length; ++i) {
        const int64_t vcn = rl->vcn + i;
        if (vcn < kFixedClusters) continue;
        if (rl->lcn + i == start + vcn) ++inPlace;
        else ++misplaced;
      }
    }
    // What else lies where the MFT's tail belongs: used clusters there that
    // are no cluster of the MFT at its place. Misplaced MFT clusters there
    // count once only (they are in misplaced already).
    int64_t used = 0, misplacedThere = 0;
    rl = vol->mft_na->rl;
    for (; rl->length != 0; ++rl) {
      if (rl->lcn < 0) continue;
      for (int64_t i = 0; i < rl->length; ++i) {
        const int64_t lcn = rl->lcn + i, vcn = rl->vcn + i;
        if (vcn >= kFixedClusters && lcn != start + vcn && lcn >= start + kFixedClusters &&
            lcn < start + clusters) {
          ++misplacedThere;
        }
      }
    }
    if (UsedClusters(vol, start + kFixedClusters, start + clusters, &used)) {
      const int64_t foreign = used - inPlace - misplacedThere;
      std::printf("mft_clusters=%lld mft_pieces=%lld mft_start=%lld mft_lower_bound_clusters=%lld\n",
                  static_cast<long long>(clusters), static_cast<long long>(pieces),
                  static_cast<long long>(start), static_cast<long long>(misplaced + foreign));
      code = 0;
    }
  }
  if (code != 0) std::fprintf(stderr, "bench_mft_bound: cannot read the MFT of %s\n", argv[1]);
  ntfs_umount(vol, FALSE);
  return code;
}
