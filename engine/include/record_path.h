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

// The record's path without keeping it: its openPath, or the path built into
// a buffer of the calling thread, valid until that thread's next call.
// nullptr when the record has no path.
const WCHAR* RecordPathText(const FileRecord* record);

// A record's path held for the length of one move, for its status lines:
// the record's openPath, or its folder and name joined on the job heap the
// first time it is asked for and freed with the holder, so that the record
// keeps no path and a move puts it together once however many lines show it.
class HeldRecordPath {
 public:
  explicit HeldRecordPath(const FileRecord* record) : record_(record) {}
  ~HeldRecordPath();
  HeldRecordPath(const HeldRecordPath&) = delete;
  HeldRecordPath& operator=(const HeldRecordPath&) = delete;

  // The path; nullptr when the record has none or the heap could not give
  // the room (then for the rest of the move).
  const WCHAR* Text();

 private:
  const FileRecord* record_;
  WCHAR* joined_ = nullptr;  // owned; nullptr until built
  bool asked_ = false;
};

// 1 when the record's path holds a colon after its first backslash (a named
// stream or an attribute of the file), without building it; else 0.
INT32 PathHasStreamPart(const FileRecord* record);

// Frees the folder paths of job (job->folderPaths) and clears the field.
// The records that pointed to them must be gone.
void FreeFolderPaths(DefragJob* job);
