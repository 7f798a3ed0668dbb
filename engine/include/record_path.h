// The path of a file record. The MFT reader keeps each record's name and the
// shared path of its folder, and the path they make is built only when it is
// asked for: most records of a volume are never opened, printed or matched.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// The folder paths the records of one MFT read share: the volume path (the
// folder of the root's children, and of the root itself, whose name is ".")
// and every folder path resolved, all on the job heap.
struct FolderPaths {
  WCHAR* root;
  WCHAR** texts;
  ULONGLONG count;
};

// folder + "\" + name on the job heap; nullptr when the heap cannot give it.
WCHAR* JoinFolderPath(const WCHAR* folder, const WCHAR* name);

// 1 when the record has a path: its openPath, or a folder and a name that
// make one; else 0 (also for nullptr).
INT32 HasOpenPath(const FileRecord* record);

// The record's openPath; for an MFT record that has none yet, built from its
// folder path and name and kept as openPath. nullptr when the
// record has no path, or when the heap cannot give the room (a later call
// tries again).
const WCHAR* RecordOpenPath(FileRecord* record);

// The record's path without keeping it: its openPath, or the path built into
// a buffer of the calling thread, valid until that thread's next call.
// nullptr when the record has no path.
const WCHAR* RecordPathText(const FileRecord* record);

// 1 when the record's path holds a colon after its first backslash (a named
// stream or an attribute of the file), without building it; else 0.
INT32 PathHasStreamPart(const FileRecord* record);

// Frees the folder paths of job (job->folderPaths) and clears the field.
// The records that pointed to them must be gone.
void FreeFolderPaths(DefragJob* job);
