// The volume's special files (the MFT, the paging file, the registry hives)
// among the records of the analysis.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// 1 when the record's path is one of the volume's special files (the
// MFT, the paging file, the four registry hives; whole text, letters A to Z
// folded); the record is then appended to job->specialFiles, whose head
// (with the six names) the first call of a path makes. 0 otherwise, also
// when the head cannot be allocated.
INT32 CheckSpecialFile(FileRecord* record, DefragJob* job);
