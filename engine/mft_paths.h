// The paths of the records the MFT scan made, from the record-number table.
#pragma once

#include <windows.h>

#include "mft_reader.h"

// Sets record->folderPath from the table: the folder path of its parent, so
// that its path is that, "\" and its name; the root's path is the volume
// path followed by "\.". Nothing when a parent is missing or is not a
// directory, or when the chain of parents loops.
void ResolvePath(FileRecord* record, MftRecordTable* table, DefragJob* job);

// During the scan: sets record->folderPath as ResolvePath would, but only
// when its folder's path is known already (the root's children, and the
// children of a folder resolved before them). Directories are mostly read
// before what they hold, so most records find their folder at once; the
// others are left to ResolvePath. Nothing else changes (no chain is climbed
// or marked).
void ResolvePathDuringScan(FileRecord* record, MftRecordTable* table, DefragJob* job);

// During the scan: gives the directory of table entry `number` its folder
// path when its parent's is known already, as the climb of ResolvePath
// would; nothing otherwise.
void ResolveFolderDuringScan(MftRecordTable* table, ULONGLONG number, DefragJob* job);

// A table of count empty entries and no folders on the job heap; nullptr
// when the heap cannot give it or count does not fit a DWORD.
MftRecordTable* NewMftRecordTable(ULONGLONG count);

// The folder of record number `number`, or nullptr (no such number, not a
// named directory).
MftFolder* FolderOf(MftRecordTable* table, ULONGLONG number);

// Gives record number `number` a folder of name and parent; false when the
// heap cannot give the room (the number keeps none).
bool AddFolder(MftRecordTable* table, ULONGLONG number, const WCHAR* name, ULONGLONG parent);

// Hands the folder paths of the table, which the records point to, to
// job->folderPaths (freeing any it held), so that they live as long as the
// records; the table keeps none of them.
void KeepFolderPaths(MftRecordTable* table, DefragJob* job);

// Frees the folder names and paths of the table and the table itself.
void FreeMftRecordTable(MftRecordTable* table);
