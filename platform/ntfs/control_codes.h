// The answers of the file-system control codes on a mounted volume, in the
// exact Windows layouts of win/ioctl.h. Each answers ERROR_SUCCESS,
// ERROR_MORE_DATA (output filled, more remains) or the failure code, and
// sets *returned to the bytes written to the output.
#pragma once

#include "ntfs/volume.h"
#include "win/ioctl.h"
#include "win/read_ahead.h"

namespace quarn::ntfs {

// FSCTL_GET_VOLUME_BITMAP: from StartingLcn rounded down to a multiple of 8,
// BitmapSize counting the clusters from there to the end of the volume.
// ERROR_INVALID_PARAMETER for a start at or past the end (or a short input),
// ERROR_INSUFFICIENT_BUFFER for an output smaller than the 16-byte header.
DWORD QueryVolumeBitmap(Volume& volume, const void* in, DWORD in_size, void* out, DWORD out_size,
                        DWORD* returned);

// FSCTL_GET_RETRIEVAL_POINTERS on a stream (attribute null: a directory
// whose index is all resident): the extents from exactly the requested VCN,
// Lcn -1 for holes. ERROR_HANDLE_EOF for a resident or empty stream or a VCN
// at or past its end.
DWORD QueryRetrievalPointers(Volume& volume, Attribute* attribute, const void* in, DWORD in_size,
                             void* out, DWORD out_size, DWORD* returned);

// FSCTL_GET_NTFS_VOLUME_DATA: the 96-byte NTFS_VOLUME_DATA_BUFFER from the
// boot sector and the bitmap.
DWORD QueryNtfsVolumeData(Volume& volume, void* out, DWORD out_size, DWORD* returned);

// FSCTL_QUARN_READ_AHEAD on a volume of volume_bytes bytes: starts reading
// each range of the input (QUARN_READ_AHEAD_RANGE, up to the volume's end)
// into the cache and answers ERROR_SUCCESS at once, with nothing in the
// output; ERROR_INVALID_PARAMETER for an input that is not whole ranges,
// ERROR_NOT_ENOUGH_MEMORY when the ranges cannot be held.
DWORD ReadAheadRanges(Volume& volume, uint64_t volume_bytes, const void* in, DWORD in_size);

}  // namespace quarn::ntfs
