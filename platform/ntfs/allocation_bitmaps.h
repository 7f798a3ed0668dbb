// Where a mounted volume keeps its allocation bitmaps, for the order in
// which the device writes a change (device.h).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "quarn/ntfs3g.h"

namespace quarn::ntfs {

// The byte ranges [first, last) of the volume's clusters that hold $Bitmap
// and the $MFT's $BITMAP (a resident bitmap lies in record 0 and is none).
// A run list that cannot be mapped leaves its bitmap out: its blocks are
// then written with the records, as any other block.
std::vector<std::pair<uint64_t, uint64_t>> AllocationBitmapRanges(ntfs_volume* vol);

}  // namespace quarn::ntfs
