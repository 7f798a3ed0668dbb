// The five front-end hooks through which the engine reports to its host, and
// the engine functions that prepare their arguments. Every program that links
// the engine defines the five hooks itself under these names (a hook it has
// no use for has an empty body); they are bound when the program is linked,
// so the engine library defines none of them.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

// ---- Defined by every host ----

// A status line: the open path of the file being moved, prefixed by its
// percentage once part of it has moved; the empty text when a move ended.
void OnStatusText(const WCHAR* text, DefragJob* job);
// A range of the file is about to be moved (the whole file, or one piece).
void OnFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job);
// The range has been handled; after the analysis, once per record to show.
void OnFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job,
                    INT32 result);
// Stage 0, 1, 2, 5, 6 or 7 has ended.
void OnStageFinished(INT32 stage, DefragJob* job);
// The running stage's percentage grew (100 right before OnStageFinished).
void OnProgress(INT32 stage, ULONGLONG percent, DefragJob* job);

// ---- The engine side ----

// Percent 0 passes text as it is; any other percent (capped at 99) is put in
// front of it as "(N%)  text". When the job heap cannot give the buffer for
// that, the text goes out without its percentage.
void ShowStatusText(const WCHAR* text, DefragJob* job, ULONGLONG percent);

// Pass their arguments on to OnFileStarted and OnFileFinished.
void NotifyFileStarted(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job);
void NotifyFileFinished(FileRecord* record, ULONGLONG startVcn, ULONGLONG clusterCount, DefragJob* job,
                        INT32 result);

// Counts one step of the running stage and reports its percentage, under
// the stage of its pass, when it grew. The steps, their totals and their
// tops are the pass table's (pass_table.h): a step whose total is 0, stage 5
// itself (its steps count as 3 and 4) and any number no pass counts under
// count nothing. Before its stage ends no stage shows more than its step's
// top: 49 for the first step of the system pass, 99 for every other step.
void UpdateStageProgress(INT32 stage, DefragJob* job);

// Ends the stage of a pass (0, 1, 2, 5, 6 or 7): OnProgress(stage, 100),
// then OnStageFinished(stage). Any other number does nothing.
void FinishStage(INT32 stage, DefragJob* job);
