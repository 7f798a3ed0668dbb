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

// What the scan keeps per MFT record number for path resolution.
struct MftTableEntry {
  FileRecord* record;      // the first record made for the number
  WCHAR* folderName;       // a directory's name without stream part (job heap); files: none
  ULONGLONG parent;        // the parent that goes with folderName
  INT32 isDirectory;
  INT32 pathState;         // 0 not yet resolved, 1 folderPath set, 2 no path
  WCHAR* folderPath;       // the path children of this directory hang under
};

// One entry per record number; lives during one ReadMft.
struct MftRecordTable {
  ULONGLONG count;
  MftTableEntry* entries;
};

// Reads the MFT of job->volume into the job's tree and statistics and gives
// every record whose parents lead to the root its path. 1 when the MFT was
// read (also when the stop flag ended the scan early); 0 when the boot
// sector is not a sound NTFS one, the MFT's run list cannot be read or a
// read of the MFT fails.
INT32 ReadMft(DefragJob* job);

