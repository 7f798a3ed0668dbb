// What the file tree's insertion and its bulk build share inside the
// engine: the bulk build's hook into InsertFileRecord and the bookkeeping a
// tree built in one go must leave behind.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// Takes record into the open bulk of job (answers true), or answers false
// when no bulk is open for job and the record is to be hung at once.
bool GatherIntoFileTreeBulk(FileRecord* record, DefragJob* job);

// After job's tree was built in one go to minimal height: it holds records
// records, inserted of which were new and count as insertions.
void NoteFileTreeBuilt(DefragJob* job, ULONGLONG records, ULONGLONG inserted);
