// The NTFS geometry of the volume being read, from its boot sector.
#pragma once

#include <windows.h>

#include "mft_reader.h"

// The geometry ReadMft set last.
NtfsGeometry* ActiveNtfsGeometry();

// Takes the geometry out of a boot sector (at least 512 bytes). Answers 1
// when it is NTFS with a sector size of 256 to 4096 bytes, clusters of at
// most 2 MiB and records of 512 to 64 KiB, all powers of two (the record a
// multiple of 512 bytes); 0 otherwise, geometry unchanged. The record count
// and run list are not touched.
INT32 ReadNtfsGeometry(const BYTE* bootSector, SIZE_T size, NtfsGeometry* geometry);
