// The bytes of a non-resident attribute, read through its run list.
#pragma once

#include <windows.h>

#include "ntfs_record.h"

// Reads bytes [start, start + count) of a non-resident attribute through its
// run list. Answers a zeroed job-heap buffer of count rounded up to whole
// sectors (virtual runs stay zero), or nullptr for a bad or damaged run list,
// a count of 2^31 - 1 or more (kShortAttributeDataBytes or more with the
// policy's shortAttributeReads), a failed allocation or a failed read.
BYTE* ReadAttributeData(const BYTE* runList, ULONGLONG runListLength, ULONGLONG start,
                        ULONGLONG count, DefragJob* job);
