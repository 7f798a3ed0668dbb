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

// What path resolution keeps of one named directory of the scan.
struct MftFolder {
  WCHAR* folderName;   // its name without stream part (job heap)
  WCHAR* folderPath;   // the path its children hang under, once resolved
  ULONGLONG parent;    // the parent that goes with folderName
  INT32 pathState;     // 0 not yet resolved, 1 folderPath set, 2 no path
};

// One entry per record number; lives during one ReadMft. Only a named
// directory's number ever leads to a name (a file's records need no table
// entry), so a number keeps just the place of its folder: 4 bytes a number.
struct MftRecordTable {
  ULONGLONG count;
  DWORD* folderOf;     // per number: 1 + the index of its MftFolder; 0 for none
  MftFolder* folders;  // job heap, grown as directories are met
  ULONGLONG folderCount;
  ULONGLONG folderCapacity;
  WCHAR* rootPath;  // the folder path of the root's children, once asked for
};

// Reads the MFT of job->volume into the job's tree and statistics and gives
// every record whose parents lead to the root its path. 1 when the MFT was
// read (also when the stop flag ended the scan early); 0 when the boot
// sector is not a sound NTFS one, the MFT's run list cannot be read or a
// read of the MFT fails.
INT32 ReadMft(DefragJob* job);
