// Reads of the raw volume and of the MFT's bytes through its runs.
#pragma once

#include <windows.h>

#include "mft_reader.h"

// Reads length bytes at offset of the volume behind handle, sector by
// sector as volume handles require (sectorSize a power of two). 1 when all
// were read, else 0.
INT32 ReadVolumeBytes(HANDLE volume, ULONGLONG offset, void* buffer, ULONGLONG length,
                      ULONGLONG sectorSize);

// Reads bytes [offset, offset + length) of the MFT through the active
// geometry's run list; parts in no run or in a virtual run read as zeros.
// 1 on success, 0 when a volume read fails.
INT32 ReadMftBytes(DefragJob* job, ULONGLONG offset, BYTE* buffer, ULONGLONG length);
