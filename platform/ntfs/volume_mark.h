// The dirty flag this layer sets on a volume while journals may be pending,
// told apart from one somebody else set: the layer writes the flag with the
// $Volume record's change time set to the moment (100 ns units), and the
// journal keeps the CRC-32 of the record's bytes as written (its update
// sequence number included, which every NTFS driver's write of the record
// advances). A flag cleared and set again by another driver, or the record
// of another image of the same geometry and serial copied over, no longer
// matches.
#pragma once

#include <cstdint>

#include "device/device.h"
#include "quarn/ntfs3g.h"

namespace quarn::ntfs {

// Sets the $Volume record's change time to now, for the next write of the
// record (the write of its flags).
void StampVolumeRecord(ntfs_volume* vol);

// The mark of the $Volume record as the device shows it (the open capture
// included): the CRC-32 of its bytes, never 0. False when it cannot be read.
bool ReadVolumeMark(ImageDevice& device, ntfs_volume* vol, uint32_t* mark);

}  // namespace quarn::ntfs
