// The engine's side of the hooks: the status line, the file notices and the
// stage percents, prepared for the hosts' hooks.
#pragma once

#include <windows.h>

#include "engine_hooks.h"

// Percent 0 passes text as it is; any other percent (capped at 99) is put in
// front of it as "(N%)  text", the whole cut to 32766 characters. When the
// job heap cannot give the buffer for a long line, the text goes out without
// its percentage.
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
