// The MFT scan of an NTFS drive root: the volume's geometry from its boot
// sector, the run list of the MFT, every record read in large chunks and
// parsed, then the path of every record through its parent numbers.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// The geometry of the volume whose MFT is being read (process-wide: one
// ReadMft runs at a time). Every value is non-zero once ReadNtfsGeometry
// accepted a boot sector.
struct NtfsGeometry {
  ULONGLONG bytesPerSector;
  ULONGLONG bytesPerCluster;
  ULONGLONG recordSize;
  ULONGLONG recordCount;
  Extent* mftRuns;  // the run list of the $MFT (owned by the $MFT record)
};

// The geometry ReadMft set last.
NtfsGeometry* ActiveNtfsGeometry();

// What path resolution keeps of one named directory of the scan.
struct MftFolder {
  WCHAR* folderName;   // its name without stream part (job heap)
  WCHAR* folderPath;   // the path its children hang under, once resolved
  ULONGLONG parent;    // the parent that goes with folderName
  INT32 pathState;     // 0 not yet resolved, 1 folderPath set, 2 no path
};

// What the scan keeps per MFT record number for path resolution: a file
// needs its first record only, so the few directories keep the rest apart.
struct MftTableEntry {
  FileRecord* record;  // the first record made for the number
  ULONGLONG folder;    // a named directory: 1 + the index of its MftFolder; 0 otherwise
};

// One entry per record number; lives during one ReadMft.
struct MftRecordTable {
  ULONGLONG count;
  MftTableEntry* entries;
  MftFolder* folders;  // job heap, grown as directories are met
  ULONGLONG folderCount;
  ULONGLONG folderCapacity;
};

// A table of count empty entries and no folders on the job heap; nullptr
// when the heap cannot give it.
MftRecordTable* NewMftRecordTable(ULONGLONG count);

// The folder of record number `number`, or nullptr (no such number, not a
// named directory).
MftFolder* FolderOf(MftRecordTable* table, ULONGLONG number);

// Gives record number `number` a folder of name and parent; false when the
// heap cannot give the room (the number keeps none).
bool AddFolder(MftRecordTable* table, ULONGLONG number, const WCHAR* name, ULONGLONG parent);

// Takes the geometry out of a boot sector (at least 512 bytes). Answers 1
// when it is NTFS with a sector size of 256 to 4096 bytes, clusters of at
// most 2 MiB and records of 512 to 64 KiB, all powers of two (the record a
// multiple of 512 bytes); 0 otherwise, geometry unchanged. The record count
// and run list are not touched.
INT32 ReadNtfsGeometry(const BYTE* bootSector, SIZE_T size, NtfsGeometry* geometry);

// Reads length bytes at offset of the volume behind handle, sector by
// sector as volume handles require (sectorSize a power of two). 1 when all
// were read, else 0.
INT32 ReadVolumeBytes(HANDLE volume, ULONGLONG offset, void* buffer, ULONGLONG length,
                      ULONGLONG sectorSize);

// Reads bytes [offset, offset + length) of the MFT through the active
// geometry's run list; parts in no run or in a virtual run read as zeros.
// 1 on success, 0 when a volume read fails.
INT32 ReadMftBytes(DefragJob* job, ULONGLONG offset, BYTE* buffer, ULONGLONG length);

// Reads the MFT of job->volume into the job's tree and statistics and gives
// every record whose parents lead to the root its path. 1 when the MFT was
// read (also when the stop flag ended the scan early); 0 when the boot
// sector is not a sound NTFS one, the MFT's run list cannot be read or a
// read of the MFT fails.
INT32 ReadMft(DefragJob* job);

// Sets record->path (and altPath, the same text) from the table: the folder
// path of its parent, "\" and its name; the root's path is the volume path
// followed by "\.". Nothing when a parent is missing or is not a directory,
// or when the chain of parents loops.
void ResolvePath(FileRecord* record, MftRecordTable* table, DefragJob* job);

// During the scan: sets record->path as ResolvePath would, but only when
// its folder's path is known already (the root's children, and the children
// of a folder resolved before them), and then frees its name, which the path
// ends with. Directories are mostly read before what they hold, so most
// records never keep their name beside their path; the others are left to
// ResolvePath. Nothing else changes (no chain is climbed or marked).
void ResolvePathDuringScan(FileRecord* record, MftRecordTable* table, DefragJob* job);

// During the scan: gives the directory of table entry `number` its folder
// path when its parent's is known already, as the climb of ResolvePath
// would; nothing otherwise.
void ResolveFolderDuringScan(MftRecordTable* table, ULONGLONG number, DefragJob* job);

// Frees the folder names and paths of the table and the table itself.
void FreeMftRecordTable(MftRecordTable* table);
