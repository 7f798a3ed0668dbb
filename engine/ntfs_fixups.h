// The update-sequence fixups of an NTFS file record.
#pragma once

#include <windows.h>

#include "mft_record_fault.h"
#include "ntfs_record.h"

// Checks the signature and the update-sequence array of a FILE record and
// puts the saved words back at the end of every 512-byte stride. Answers 1
// when the record is intact and in use; 0 for a null buffer, a bad
// signature or array, a torn stride, or a record not in use. *why (when
// given) says which: kNone for 1; kBadRecordSize, kNeverWritten,
// kBadSignature, kBadUpdateSequence or kTornStride for a record left as it
// was; kNotInUse for an intact record, whose strides are then restored.
INT32 ApplyFixups(BYTE* buffer, ULONGLONG size, MftRecordFault* why);
