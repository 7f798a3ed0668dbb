// Reads of the raw volume and of the MFT's bytes through its runs.
#pragma once

#include <windows.h>

#include "mft_reader.h"

// Reads length bytes at offset of the volume behind handle, sector by
// sector as volume handles require (sectorSize a power of two). 1 when all
// were read, else 0.
INT32 ReadVolumeBytes(HANDLE volume, ULONGLONG offset, void* buffer, ULONGLONG length,
                      ULONGLONG sectorSize);

// Asks the volume behind handle to start reading length bytes at offset
// into the system's cache, so that a read of them soon after need not wait
// for the disk; reads asked for this way one after another go to the disk
// side by side. A volume or host that cannot does nothing; nothing is
// answered.
void ReadAheadVolumeBytes(HANDLE volume, ULONGLONG offset, ULONGLONG length);

// Reads bytes [offset, offset + length) of the MFT through the active
// geometry's run list; parts in no run or in a virtual run read as zeros.
// 1 on success, 0 when a volume read fails.
INT32 ReadMftBytes(DefragJob* job, ULONGLONG offset, BYTE* buffer, ULONGLONG length);
