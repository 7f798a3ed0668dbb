// The update-sequence fixups of an NTFS file record.
#pragma once

#include <windows.h>

#include "ntfs_record.h"

// Checks the signature and the update-sequence array of a FILE record and
// puts the saved words back at the end of every 512-byte stride. Answers 1
// when the record is intact and in use; 0 for a null buffer, a bad
// signature or array, a torn stride, or a record not in use.
INT32 ApplyFixups(BYTE* buffer, ULONGLONG size);
