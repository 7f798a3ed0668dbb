// A small job of the report tests, built with the engine's own functions
// (no volume): a drive root with a few records in the tree and its special
// files, or a folder analysed only.
#pragma once

#include <vector>
#include <utility>

#include <windows.h>

#include "defrag_job.h"

namespace report_test {

// A run: first cluster and length.
using Run = std::pair<ULONGLONG, ULONGLONG>;

// A record on the job heap with its runs (none: data in the MFT record),
// put into the tree.
FileRecord* AddRecord(DefragJob* job, const WCHAR* openPath, ULONGLONG size, const std::vector<Run>& runs);

// A fully initialised job for path, with the volume C: and the Windows
// folder C:\Windows\.
DefragJob* NewReportJob(const WCHAR* path);

// The drive root C:\ after a defragmentation: totals, one file defragmented,
// two still fragmented (one of them excluded), one kept in the MFT record,
// an unmovable one, and the MFT, the paging file and the four hives.
DefragJob* NewDefragmentedDriveJob();

// Releases the job, its data and the job heap.
void FreeReportJob(DefragJob* job);

}  // namespace report_test
