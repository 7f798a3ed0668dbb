// One NTFS base record into the FileRecords of its streams.
#pragma once

#include <windows.h>

#include "mft_record_fault.h"
#include "ntfs_attributes.h"
#include "ntfs_record.h"

// Makes the FileRecords of one fixed-up base record (one per non-resident
// stream, or one without runs), counts them in the job's statistics, inserts
// them into the tree and, when table is given, notes the record number's
// entry for path resolution. Extension records answer 1 at once. Answers 0
// for a bad header, a damaged record (nothing is kept) or a failed
// allocation. *why (when given) says what was found first: for 0 the reason
// the record was refused (kOutOfMemory also when only its folder entry could
// not be noted: its FileRecords are then in the tree); for 1 kNone, or what
// the file lost while it was kept (an extension record, a piece out of
// order). *first (when given) receives the first FileRecord made, nullptr
// when none was.
INT32 ParseMftRecord(BYTE* buffer, ULONGLONG size, ULONGLONG number, MftRecordTable* table,
                     DefragJob* job, MftRecordFaultSite* why, FileRecord** first = nullptr);

// True when buffer (a fixed-up record) is a base record whose parse by
// ParseMftRecord would follow an attribute list, and so read other records
// or clusters outside the MFT. *list then says where the list's data lies on
// a volume of clusterBytes clusters (not 0); all 0 for a resident list.
bool RecordFollowsAttributeList(const BYTE* buffer, ULONGLONG size, ULONGLONG clusterBytes,
                                ListDataStart* list);
