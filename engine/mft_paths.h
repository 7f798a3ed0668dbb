// The paths of the records the MFT scan made, from the record-number table.
#pragma once

#include <windows.h>

#include "mft_reader.h"

// Sets record->path (and altPath, the same text) from the table: the folder
// path of its parent, "\" and its name; the root's path is the volume path
// followed by "\.". Nothing when a parent is missing or is not a directory,
// or when the chain of parents loops.
void ResolvePath(FileRecord* record, MftRecordTable* table, DefragJob* job);

// Frees the folder names and paths of the table and the table itself.
void FreeMftRecordTable(MftRecordTable* table);
