// The file-system control codes on a FAT drive, in the Windows layouts of
// win/ioctl.h. LCN 0 is data cluster 2, as Windows numbers FAT clusters.
// Each answers ERROR_SUCCESS, ERROR_MORE_DATA (output filled, more remains)
// or the failure code, and sets *returned to the bytes written.
#pragma once

#include <cstdint>

#include "fat/fat_file.h"
#include "win/types.h"

namespace quarn::fat {

// FSCTL_GET_VOLUME_BITMAP from the FAT: a cluster is in use unless its entry
// is 0. From StartingLcn rounded down to a multiple of 8;
// ERROR_INVALID_PARAMETER for a start at or past the end.
DWORD QueryFatVolumeBitmap(FatVolume& volume, const void* in, DWORD in_size, void* out,
                           DWORD out_size, DWORD* returned);

// FSCTL_GET_RETRIEVAL_POINTERS from the cluster chain of a file or folder:
// neighbouring clusters taken as one extent. ERROR_HANDLE_EOF for a file
// without clusters, the fixed root of FAT12/16, or a VCN at or past the end.
DWORD QueryFatRetrievalPointers(FatFile& file, const void* in, DWORD in_size, void* out,
                                DWORD out_size, DWORD* returned);

// FSCTL_MOVE_FILE: copies VCNs [vcn, vcn + count) of the file or folder to
// LCNs [lcn, lcn + count), then relinks the chain in every FAT copy (and the
// entry's first cluster when VCN 0 moves) in one journaled change, freeing
// the old clusters. ERROR_INVALID_PARAMETER when a target cluster is in use
// or the range passes the end of the chain or the volume; ERROR_ACCESS_DENIED
// for a folder's first cluster (its "." and its subfolders' ".." entries name
// it) and for the root folder; the device's code when the volume fails.
DWORD MoveFatClusters(FatFile& file, int64_t vcn, int64_t lcn, uint64_t count);

}  // namespace quarn::fat
