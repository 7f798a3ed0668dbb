// Opening what the engine works on: the path check, and the opens of files
// and folders for run-list queries and moves with the close that goes with them.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// 1 when path opens as a file (attributes only) or as a folder; else 0,
// with GetLastError telling why (ERROR_SHARING_VIOLATION: a drive in use).
INT32 IsPathAccessible(const WCHAR* path);

// After the low-priority wait, opens the record's path for a move: folders
// for reading with backup semantics, other records for their attributes
// without buffering; all sharing read, write and delete. nullptr on failure.
HANDLE OpenRecordForMove(const FileRecord* record, DefragJob* job);

// Closes a handle of OpenRecordForMove or OpenFileForQuery, its buffers
// flushed first unless the job's policy says otherwise. A null handle is
// left alone.
void CloseRecordHandle(HANDLE handle, const DefragJob* job);

// After the low-priority wait, opens path for its attributes without
// buffering, sharing read, write and delete. nullptr on failure.
HANDLE OpenFileForQuery(const WCHAR* path, DefragJob* job);
