// The bytes of a non-resident attribute, read through its run list.
#pragma once

#include <windows.h>

#include "mft_record_fault.h"
#include "ntfs_record.h"

// Reads bytes [start, start + count) of a non-resident attribute through its
// run list. Answers a zeroed job-heap buffer of count rounded up to whole
// sectors (virtual runs stay zero), or nullptr with *why (when given) set:
// kAttributeListRunListDamaged for a bad or damaged run list,
// kAttributeListTooLarge for a count of 2^31 - 1 or more
// (kShortAttributeDataBytes or more with the policy's shortAttributeReads),
// kOutOfMemory for a failed allocation, kAttributeListUnreadable for a failed
// read or no geometry to read with.
BYTE* ReadAttributeData(const BYTE* runList, ULONGLONG runListLength, ULONGLONG start,
                        ULONGLONG count, DefragJob* job, MftRecordFault* why);
