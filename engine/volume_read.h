// Reads of the raw volume and of the MFT's bytes through its runs.
#pragma once

#include <windows.h>

#include "mft_reader.h"
#include "win/read_ahead.h"

// Reads length bytes at offset of the volume behind handle, sector by
// sector as volume handles require (sectorSize a power of two). 1 when all
// were read, else 0.
INT32 ReadVolumeBytes(HANDLE volume, ULONGLONG offset, void* buffer, ULONGLONG length,
                      ULONGLONG sectorSize);

// Byte ranges of a volume to be read ahead: the volume starts reading them
// into the system's cache, so that reads of them soon after need not wait
// for the disk, and ranges far apart go to the disk side by side. They are
// handed on a batch at a time, each batch in one request (every request
// wakes the volume's reader). A volume or host that cannot read ahead does
// nothing; nothing is answered.
inline constexpr DWORD kReadAheadBatch = 64;
struct VolumeReadAheads {
  HANDLE volume;
  QUARN_READ_AHEAD_RANGE ranges[kReadAheadBatch];
  DWORD count;
};

// Adds length bytes at offset to the batch; a full batch is handed on.
void AddVolumeReadAhead(VolumeReadAheads* batch, ULONGLONG offset, ULONGLONG length);

// Hands on the ranges added since the last batch went.
void SendVolumeReadAheads(VolumeReadAheads* batch);

// Adds bytes [offset, offset + length) of the MFT, where the active
// geometry's runs put them, in pieces of at most a MiB (what the system
// reads ahead at one request is capped), to the batch; the parts in no real
// run are left out.
void AddMftReadAhead(VolumeReadAheads* batch, ULONGLONG offset, ULONGLONG length);

// Reads bytes [offset, offset + length) of the MFT through the active
// geometry's run list; parts in no run or in a virtual run read as zeros.
// 1 on success, 0 when a volume read fails.
INT32 ReadMftBytes(DefragJob* job, ULONGLONG offset, BYTE* buffer, ULONGLONG length);
